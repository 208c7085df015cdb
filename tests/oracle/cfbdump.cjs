// Lists the entries of an OLE compound file as JSON through the npm package
// cfb, an independent reader used by the writer tests:
//   node cfbdump.cjs FILE  ->  [{"path", "type", "size", "hex"}]
const CFB = require("cfb");
const fs = require("fs");
try {
    const container = CFB.read(fs.readFileSync(process.argv[2]), { type: "buffer" });
    const out = container.FullPaths.map((path, i) => {
        const entry = container.FileIndex[i];
        return { path, type: entry.type, size: entry.size,
                 hex: entry.content ? Buffer.from(entry.content).toString("hex") : "" };
    });
    process.stdout.write(JSON.stringify(out));
} catch (error) {
    process.stdout.write(JSON.stringify({ error: String(error && error.message || error) }));
    process.exitCode = 2;
}
