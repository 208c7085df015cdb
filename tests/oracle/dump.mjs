// Dumps an Access file as JSON through mdb-reader, an independent reader used
// by the writer tests as an oracle.
//   node dump.mjs FILE [--system] [--password PW] [--tables A,B]
// Output: {"password", "creationDate", "tables": {name: {"columns": [{name, type,
// size, precision, scale}], "rows": [[value...]]}}, "names": {...}}.
// Values: null, booleans and numbers as JSON; Buffers as {"hex": ...};
// Dates as {"date": ISO string}; bigints as {"bigint": decimal text}; text as is;
// attachment fields as [{"name", "type", "hex"}].
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

function encode(value) {
    if (value === null || value === undefined) return null;
    if (Buffer.isBuffer(value)) return { hex: value.toString("hex") };
    if (value instanceof Date) return { date: value.toISOString() };
    if (typeof value === "bigint") return { bigint: value.toString() };
    if (Array.isArray(value)) // attachments
        return value.map((a) => ({ name: a.name, type: a.type, hex: a.data.toString("hex") }));
    return value;
}

const args = process.argv.slice(2);
const file = args[0];
let password;
let system = false;
let only = null;
for (let i = 1; i < args.length; ++i) {
    if (args[i] === "--system") system = true;
    else if (args[i] === "--password") password = args[++i];
    else if (args[i] === "--tables") only = args[++i].split(",");
}

try {
    const reader = new MDBReader(readFileSync(file), { password });
    const out = {
        password: reader.getPassword(),
        creationDate: encode(reader.getCreationDate()),
        names: {
            normal: reader.getTableNames(),
            system: reader.getTableNames({ normalTables: false, systemTables: true }),
            linked: reader.getTableNames({ normalTables: false, linkedTables: true }),
        },
        tables: {},
    };
    const names = only ?? (system ? out.names.normal.concat(out.names.system) : out.names.normal);
    for (const name of names) {
        const table = reader.getTable(name);
        const columns = table.getColumns().map((c) => ({
            name: c.name, type: c.type, size: c.size, precision: c.precision ?? null,
            scale: c.scale ?? null, fixedLength: c.fixedLength,
        }));
        const order = columns.map((c) => c.name);
        const rows = table.getData().map((row) => order.map((n) => encode(row[n])));
        out.tables[name] = { rowCount: table.rowCount, columns, rows };
    }
    process.stdout.write(JSON.stringify(out));
} catch (error) {
    process.stdout.write(JSON.stringify({ error: String(error && error.message || error) }));
    process.exitCode = 2;
}
