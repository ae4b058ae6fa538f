export function PetPage() {
  return <div data-page="pet" />;
}
