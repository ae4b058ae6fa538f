import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    // test-trace.ts first: its hooks then enclose every other hook (see the file).
    setupFiles: ['./test-trace.ts', './test-setup.ts'],
    testTimeout: 20_000,
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'e2e/**'],
  },
});
