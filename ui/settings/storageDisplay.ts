// How the Storage tab shows a document's size and its bar.

/** "~0 KB" below 0.01 KB, else the size with two decimals. */
export function formatKb(kb: number): string {
  return kb < 0.01 ? '~0 KB' : `${kb.toFixed(2)} KB`;
}

export interface StorageBar {
  /** Width in percent: size / 10 KB, at least 4 and at most 100. */
  width: number;
  color: 'red' | 'yellow' | 'blue';
}

export function storageBar(kb: number): StorageBar {
  const percent = (kb / 10) * 100;
  return {
    width: Math.min(100, Math.max(4, percent)),
    color: percent > 80 ? 'red' : percent > 50 ? 'yellow' : 'blue',
  };
}
