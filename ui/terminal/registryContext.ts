// How the terminal components reach the page's terminal registry: the main window's
// composition root provides it.
import { createContext, useContext } from 'react';
import type { TerminalRegistry } from './registry';

export const TerminalRegistryContext = createContext<TerminalRegistry | null>(null);

export function useTerminalRegistry(): TerminalRegistry {
  const registry = useContext(TerminalRegistryContext);
  if (!registry) throw new Error('The terminal view needs a TerminalRegistryContext provider');
  return registry;
}
