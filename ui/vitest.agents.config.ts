import { defineConfig } from 'vitest/config';

// The check against the real agents (`make agents-check`): the real app under Xvfb with
// Claude Code, Codex and OpenCode talking to the loopback model stand-in. Not part of the
// end-to-end layer: it needs the agents installed and takes minutes.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/agents/**/*.check.ts'],
    setupFiles: ['./test-trace.ts'],
    testTimeout: 900_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
