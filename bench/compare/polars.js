// Mean, sample standard deviation and span of every column of a CSV file,
// as a data engineer would ask polars for them.
const pl = require('nodejs-polars');
const frame = pl.readCSV(process.argv[2]);
const statistics = frame.columns.flatMap((c) => [
  pl.col(c).mean().alias(`${c} mean`),
  pl.col(c).std().alias(`${c} sdev`),
  pl.col(c).max().minus(pl.col(c).min()).alias(`${c} ptp`),
]);
console.log(frame.select(...statistics).row(0).join(' '));
