"""Writes fuzzer seeds from quarrow-dump's JSON lines on standard input.

    query_seeds.py expressions|sql SEED_DIR PREFIX

expressions: the lines of `--table MSysQueries`; each distinct non-empty
Expression and Name1 text becomes a seed "E<text>". sql: the lines of
`--queries`; each query's SQL text becomes a seed "S<text>".
"""
import json
import os
import sys

mode, folder, prefix = sys.argv[1], sys.argv[2], sys.argv[3]
columns = []
seen = set()
for line in sys.stdin:
    try:
        record = json.loads(line)
    except ValueError:
        continue
    if not isinstance(record, dict):
        continue
    texts = []
    if mode == "sql" and isinstance(record.get("sql"), str):
        texts.append("S" + record["sql"])
    elif mode == "expressions" and "columns" in record:
        columns = record["columns"]
    elif mode == "expressions" and "values" in record:
        for name in ("Expression", "Name1"):
            if name in columns:
                value = record["values"][columns.index(name)]
                if value:
                    texts.append("E" + value)
    for text in texts:
        if text in seen or len(text.encode()) > 4096:
            continue
        seen.add(text)
        with open(os.path.join(folder, "%s-%s-%d" % (prefix, mode, len(seen))), "w", encoding="utf-8") as out:
            out.write(text)
