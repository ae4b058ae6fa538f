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
    // The end-to-end folder's real-app tests are *.e2e.ts and *.check.ts; its *.test.ts
    // (the agents check's pure logic) run here.
    exclude: ['node_modules/**', 'e2e/**/*.e2e.ts', 'e2e/**/*.check.ts'],
  },
});
