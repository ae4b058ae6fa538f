import { Spinner } from '../components/Spinner';

export function MainPage() {
  return (
    <div className="flex h-screen flex-col items-center justify-center gap-3" data-testid="loading">
      <Spinner />
      <span>Loading...</span>
    </div>
  );
}
