// The same statistics through DuckDB's CSV reader and aggregates.
const { DuckDBInstance } = require('@duckdb/node-api');
(async () => {
  const connection = await (await DuckDBInstance.create(':memory:')).connect();
  const table = `read_csv('${process.argv[2].replaceAll("'", "''")}')`;
  const columns = (await connection.runAndReadAll(`describe select * from ${table}`)).getRows();
  const aggregates = columns
    .map(([c]) => `avg("${c}"), stddev_samp("${c}"), max("${c}") - min("${c}")`)
    .join(', ');
  console.log((await connection.runAndReadAll(`select ${aggregates} from ${table}`)).getRows()[0].join(' '));
})();
