import { createRoot } from 'react-dom/client';
import '../../styles/index.css';

createRoot(document.getElementById('root')!).render(
  <div className="flex h-screen flex-col items-center justify-center gap-2">
    <h1 className="text-lg">404: This page could not be found.</h1>
    <a className="underline" href="/">
      Back
    </a>
  </div>,
);
