import { defineConfig } from 'vitest/config';

// End-to-end tests drive the real application binary under Xvfb through WebKitWebDriver.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    setupFiles: ['./test-trace.ts'],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
