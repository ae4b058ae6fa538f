import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import { CommitNumberField } from './CommitNumberField';

afterEach(cleanup);

it('applies the typed value only on Enter or when the field is left', () => {
  const onCommit = vi.fn((text: string) => Number(text));
  render(<CommitNumberField aria-label="Max notifications" value={100} onCommit={onCommit} />);
  const field = screen.getByLabelText('Max notifications') as HTMLInputElement;
  for (const text of ['2', '20', '200']) fireEvent.change(field, { target: { value: text } });
  expect(onCommit).not.toHaveBeenCalled();
  expect(field.value).toBe('200');
  fireEvent.keyDown(field, { key: 'Enter' });
  expect(onCommit).toHaveBeenCalledWith('200');
  fireEvent.change(field, { target: { value: '7' } });
  fireEvent.blur(field);
  expect(onCommit).toHaveBeenLastCalledWith('7');
  // Leaving the field without typing commits nothing.
  fireEvent.blur(field);
  expect(onCommit).toHaveBeenCalledTimes(2);
});
