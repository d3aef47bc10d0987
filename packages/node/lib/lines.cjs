'use strict';
// Splits a child's output stream into lines as they arrive. The lines are split as bytes:
// a STOPPED path in a Windows ANSI code page is not UTF-8. Windows ends lines in CR LF.

function eachLine(stream, onLine) {
  let pending = Buffer.alloc(0);
  stream.on('data', (chunk) => {
    pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
    let end;
    while ((end = pending.indexOf(0x0a)) >= 0) {
      let line = pending.subarray(0, end);
      if (line.length && line[line.length - 1] === 0x0d) line = line.subarray(0, -1);
      pending = pending.subarray(end + 1);
      onLine(line);
    }
  });
  // A last line without its line feed comes from a recorder that was killed mid-line: it
  // is passed over, as a torn line could read as something it is not.
}

// The first word of a line and the rest after its space.
function splitLine(raw) {
  const space = raw.indexOf(0x20);
  if (space < 0) return { word: raw.toString('latin1'), rest: Buffer.alloc(0) };
  return { word: raw.subarray(0, space).toString('latin1'), rest: raw.subarray(space + 1) };
}

module.exports = { eachLine, splitLine };
