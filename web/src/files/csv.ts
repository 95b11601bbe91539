/* Reading CSV and TSV text into rows, up to a limit. */
import { dsvFormat } from "d3-dsv";

export interface CsvResult {
  rows: string[][];
  truncated: boolean;
}

export function readCsv(text: string, delimiter = ",", limit = 500): CsvResult {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  const rows: string[][] = [];
  let truncated = false;
  // Rows past the limit are read no further than needed to know that there are some.
  dsvFormat(delimiter).parseRows(body, (row) => {
    if (rows.length >= limit) {
      truncated = true;
      return null;
    }
    rows.push(row);
    return null;
  });
  return { rows, truncated };
}
