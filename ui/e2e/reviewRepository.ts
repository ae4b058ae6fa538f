// A committed repository changed in the work tree in every way the review panel lists:
// a long file edited in two places far apart, files added (one with a space in its name,
// one with a non-ASCII name), a file deleted and a file renamed.
import { execFileSync } from 'node:child_process';
import { mkdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const lines = (count: number, text: (i: number) => string) => Array.from({ length: count }, (_, i) => text(i + 1) + '\n').join('');

export function prepareRepository(project: string): void {
  const git = (...args: string[]) =>
    execFileSync('git', ['-c', 'user.name=E2E', '-c', 'user.email=e2e@example.com', ...args], { cwd: project, stdio: 'pipe' });
  mkdirSync(join(project, 'src'), { recursive: true });
  writeFileSync(join(project, 'src', 'app.ts'), lines(300, (i) => `export const value${i} = ${i};`));
  writeFileSync(join(project, 'old.txt'), 'renamed content\nstays the same\n');
  writeFileSync(join(project, 'doomed.txt'), 'to be deleted\n');
  git('init', '-q', '-b', 'main');
  git('add', '-A');
  git('commit', '-q', '-m', 'start');

  // Two changes far apart in a long file.
  writeFileSync(
    join(project, 'src', 'app.ts'),
    lines(300, (i) => (i === 4 ? 'export const value4 = "four";' : i === 250 ? 'export const value250 = null;' : `export const value${i} = ${i};`)),
  );
  writeFileSync(join(project, 'notes with space.md'), '# Notes\nA file with a space in its name.\n');
  writeFileSync(join(project, 'données.txt'), 'première ligne\n');
  rmSync(join(project, 'doomed.txt'));
  renameSync(join(project, 'old.txt'), join(project, 'renamed.txt'));
  git('add', '-A', 'old.txt', 'renamed.txt');
}
