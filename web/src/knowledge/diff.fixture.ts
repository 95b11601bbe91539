/** Two 2,000-line texts with a change every 40 lines or so, as a long page edited in many places. */
export function scatteredEdit(lines = 2000): { before: string; after: string } {
  const before: string[] = [];
  const after: string[] = [];
  for (let i = 0; i < lines; i++) {
    const line = `Line ${i}: the deploy step ${i % 17} waits for check ${i % 7}.`;
    before.push(line);
    if (i % 40 === 13) after.push(`${line} Changed.`);
    else if (i % 97 === 5) after.push(line, `An added line after ${i}.`);
    else if (i % 151 !== 9) after.push(line);
  }
  return { before: before.join("\n"), after: after.join("\n") };
}
