#!/usr/bin/env python3
"""Writes the Markdown results of bench/run from its TSV of measurements.

usage: report.py RESULTS.tsv DESCRIPTIONS.tsv OUT.md  (run details in BENCH_* variables)
"""
import csv
import os
import sys

tsv, desc_tsv, out_md = sys.argv[1:4]
env = os.environ
rows = list(csv.DictReader(open(tsv), delimiter="\t"))
for r in rows:
    for k in ("orig", "csize", "maxrss_kib", "cpus"):
        r[k] = int(r[k])
    for k in ("median_s", "cpu_s"):
        r[k] = float(r[k])
descs = [line.rstrip("\n").split("\t") for line in open(desc_tsv) if line.strip()]

comp = [r for r in rows if r["stage"] == "comp"]
dec = [r for r in rows if r["stage"] == "decomp"]
mem = [r for r in rows if r["stage"] == "mem"]


def ordered(seq, key):
    seen = []
    for r in seq:
        k = key(r)
        if k not in seen:
            seen.append(k)
    return seen


tools = ordered(comp, lambda r: (r["comp"], r["comp_label"]))
label = dict(tools)
cpu_counts = sorted(set(r["cpus"] for r in comp if r["set"] == "corpus"))
one, most = cpu_counts[0], cpu_counts[-1]
corpus_files = [d[1] for d in descs if d[0] == "corpus"]
large_files = [d[1] for d in descs if d[0] == "large"]
worst_files = [d[1] for d in descs if d[0] == "worst"]
files_of = {"corpus": corpus_files, "large": large_files, "worst": worst_files}


def pick(set_name, f, tool, k):
    for r in comp:
        if r["set"] == set_name and r["file"] == f and r["comp"] == tool and r["cpus"] == k:
            return r
    return None


def total(tool, k, field, set_name="corpus"):
    rs = [pick(set_name, f, tool, k) for f in files_of[set_name]]
    if not rs or any(r is None for r in rs):
        return None
    return sum(r[field] for r in rs)


def ms(s):
    return f"{s * 1000:.1f}"


def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b else "n/a"


L = []
L.append("# Benchmark results\n")
L.append("Written by `bench/run`" + (" --quick" if env["BENCH_MODE"] == "quick" else "") +
         "; every figure below is measured by that run.\n")
L.append(f"- Date: {env['BENCH_DATE']}")
L.append(f"- CPU: {env['BENCH_CPU']}, {env['BENCH_CORES']} cores; measured on {env['BENCH_ALLOWED']}")
L.append(f"- Compiler: {env['BENCH_CXX']}")
L.append(f"- Commit: {env['BENCH_REV']}")
L.append(f"- Tools: {env['BENCH_VERSIONS']}")
L.append(f"- Mode: {env['BENCH_MODE']}; hyperfine --warmup {env['BENCH_WARMUP']}, compressors --runs {env['BENCH_RUNS']}, "
         f"decompressors --runs {env['BENCH_DEC_RUNS']} (the *_plain programs: --runs {env['BENCH_PLAIN_RUNS']}, "
         f"one CPU only, corpus only; the slow peers {env.get('BENCH_SLOW', '')}: --warmup 0 --runs "
         f"{env.get('BENCH_SLOW_RUNS', '')}, and not on 2 CPUs); the output is removed before every run (--prepare)")
L.append(f"- Whole run (build, inputs, measurements): {int(env['BENCH_ELAPSED']) // 60} min {int(env['BENCH_ELAPSED']) % 60} s")
if env.get("BENCH_SKIPPED"):
    L.append(f"- Not built, so skipped: {', '.join(env['BENCH_SKIPPED'].split())}")
L.append("")
L.append("The machine may be shared with other work while the benchmark runs: compare figures of one run with "
         "each other rather than across runs.\n")
L.append("Every program runs pinned with `taskset -c` to the first 1, 2, 4 or all of the CPUs bench/run may use. "
         "Wall = hyperfine median of one run; CPU = hyperfine mean of user + system time. "
         "Ratio = original size / compressed size. Max RSS from `/usr/bin/time -f %M` on one separate run, in KiB. "
         "Every decompressed output was checked against the original with cmp.\n")

L.append("## Targets\n")
L.append("Sums over the corpus and over the large corpus (A / B: below 1 means A is faster).\n")
L.append("| measure | vorpack | vorpack_nonstrict |")
L.append("| --- | ---: | ---: |")


def row(name, f):
    L.append(f"| {name} | {f('vorpack')} | {f('vorpack_nonstrict')} |")


def sets_ratio(t, k, peer, field="median_s"):
    # corpus / large corpus
    return " / ".join(ratio(total(t, k, field, s), total(peer, k, field, s)) for s in ("corpus", "large")
                      if files_of[s])


row(f"{one} CPU: wall / gzip -6 wall", lambda t: sets_ratio(t, one, "gzip6"))
for k in cpu_counts[1:]:
    row(f"{k} CPUs: wall / gzip -6 wall", lambda t, k=k: sets_ratio(t, k, "gzip6"))
row(f"{most} CPUs: wall / pigz -6 wall", lambda t: sets_ratio(t, most, "pigz6"))
for k in cpu_counts[1:]:
    row(f"{k} CPUs: CPU time / own CPU time on {one} CPU",
        lambda t, k=k: " / ".join(ratio(total(t, k, "cpu_s", s), total(t, one, "cpu_s", s))
                                  for s in ("corpus", "large") if files_of[s]))


def largest_file_ratio(t, peer, sets=("corpus", "large")):
    qs = [(pick(s, f, t, one)["median_s"] / pick(s, f, peer, one)["median_s"], f)
          for s in sets for f in files_of[s] if pick(s, f, t, one) and pick(s, f, peer, one)]
    if not qs:
        return "n/a"
    q, f = max(qs)
    return f"{q:.2f} ({f})"


row(f"{one} CPU: largest wall / gzip -6 wall of a file of either corpus", lambda t: largest_file_ratio(t, "gzip6"))
for peer in ("zstd13", "zstd19", "xz6", "libdeflate12"):
    if any(r["comp"] == peer for r in comp):
        row(f"{one} CPU: largest wall / {label[peer]} wall of a file of either corpus or the worst-case set",
            lambda t, peer=peer: largest_file_ratio(t, peer, ("corpus", "large", "worst")))
if worst_files:
    def worst(t):
        qs = [pick("worst", f, t, one)["median_s"] / pick("worst", f, "gzip6", one)["median_s"]
              for f in worst_files if pick("worst", f, t, one) and pick("worst", f, "gzip6", one)]
        return f"{max(qs):.2f}" if qs else "n/a"
    row(f"worst-case set, {one} CPU: largest wall / gzip -6 wall", worst)


def peak(t):
    # The bound: the input, 1.5 bytes per input byte for the tokens, and at
    # most 16 MiB besides, at any CPU count. Shown is the largest of
    # peak - 2.5 x input over every run measured (corpus, large corpus and
    # the memory inputs): at most 16 keeps the bound.
    best = None
    for r in comp + mem:
        if r["comp"] == t and r.get("set") != "worst" and r["maxrss_kib"]:
            over = r["maxrss_kib"] / 1024 - 2.5 * r["orig"] / 1048576
            best = over if best is None else max(best, over)
    return f"{best:.1f}" if best is not None else "n/a"


row("largest max RSS - 2.5 x the input size, MiB (the bound: the input + 1.5 bytes per input byte + 16 MiB)", peak)


def slower(t):
    bad = []
    for set_name, f in [("corpus", f) for f in corpus_files] + [("large", f) for f in large_files]:
        prev = None
        for k in cpu_counts:
            r = pick(set_name, f, t, k)
            if r is None:
                continue
            if prev is not None and r["median_s"] > prev[1] * 1.05:
                bad.append(f"{f} {prev[0]}->{k}")
            prev = (k, r["median_s"])
    return ", ".join(bad) if bad else "none"


row("files slower (by > 5 %) with more CPUs", slower)
L.append("")

def totals_table(set_name, title):
    files = files_of[set_name]
    if not files:
        return
    n_all = sum(next((r["orig"] for r in comp if r["set"] == set_name and r["file"] == f), 0) for f in files)
    L.append(f"## {title} ({len(files)} files, {n_all} bytes)\n")
    L.append("| compressor | " + " | ".join(f"{k} CPU wall s | {k} CPU CPU s" for k in cpu_counts) + " | compressed bytes | ratio |")
    L.append("| --- | " + " | ".join("---: | ---:" for _ in cpu_counts) + " | ---: | ---: |")
    for t, lab in tools:
        cells = []
        for k in cpu_counts:
            w, c = total(t, k, "median_s", set_name), total(t, k, "cpu_s", set_name)
            cells.append(f"{w:.3f} | {c:.3f}" if w is not None else "- | -")
        firsts = [next((r for r in comp if r["set"] == set_name and r["file"] == f and r["comp"] == t), None) for f in files]
        if any(r is None for r in firsts):
            continue
        n = sum(r["orig"] for r in firsts)
        cs = sum(r["csize"] for r in firsts)
        L.append(f"| {lab} | " + " | ".join(cells) + f" | {cs} | {n / cs:.3f} |")
    L.append("")


totals_table("corpus", "Totals over the corpus")
totals_table("large", "Totals over the large corpus")

charts = env.get("BENCH_CHARTS", "")
if charts:
    L.append("## Charts\n")
    L.append(f"![Compression wall time of the corpus against the CPUs allowed]({charts}/compress-cpus.png)\n")
    L.append(f"![Compression ratio against speed, every codec and level]({charts}/ratio-speed.png)\n")
    L.append(f"![Decompression time by file size]({charts}/decode-sizes.png)\n")
    L.append(f"![In-process MB/s per codec]({charts}/inproc-mbps.png)\n")

for set_name, title in (("corpus", "Corpus"), ("large", "Large corpus")):
    if not files_of[set_name]:
        continue
    L.append(f"## {title}\n")
    L.append("| file | bytes | content |")
    L.append("| --- | ---: | --- |")
    for d in descs:
        if d[0] == set_name:
            r = next(r for r in comp if r["file"] == d[1] and r["set"] == set_name)
            L.append(f"| {d[1]} | {r['orig']} | {d[2]} |")
    L.append("")


def file_table(set_name, f, ks):
    L.append(f"### {f}\n")
    L.append("| compressor | compressed bytes | ratio | " +
             " | ".join(f"{k} CPU wall ms | {k} CPU CPU ms | {k} CPU max RSS KiB" for k in ks) + " |")
    L.append("| --- | ---: | ---: | " + " | ".join("---: | ---: | ---:" for _ in ks) + " |")
    for t, lab in tools:
        rs = [pick(set_name, f, t, k) for k in ks]
        first = next((r for r in rs if r), None)
        if first is None:
            continue
        cells = [f"{ms(r['median_s'])} | {ms(r['cpu_s'])} | {r['maxrss_kib']}" if r else "- | - | -" for r in rs]
        L.append(f"| {lab} | {first['csize']} | {first['orig'] / first['csize']:.3f} | " + " | ".join(cells) + " |")
    L.append("")


L.append("## Per file\n")
for f in corpus_files:
    file_table("corpus", f, cpu_counts)
if large_files:
    L.append("## Per file of the large corpus\n")
    for f in large_files:
        file_table("large", f, cpu_counts)

if worst_files:
    L.append(f"## Worst-case set ({one} CPU)\n")
    L.append("| file | bytes | content |")
    L.append("| --- | ---: | --- |")
    for d in descs:
        if d[0] == "worst":
            r = next(r for r in comp if r["file"] == d[1] and r["set"] == "worst")
            L.append(f"| {d[1]} | {r['orig']} | {d[2]} |")
    L.append("")
    L.append("| file | " + " | ".join(f"{lab} ms" for t, lab in tools if pick("worst", worst_files[0], t, one)) +
             " | vorpack / gzip -6 | vorpack_nonstrict / gzip -6 |")
    present = [t for t, lab in tools if pick("worst", worst_files[0], t, one)]
    L.append("| --- | " + " | ".join("---:" for _ in present) + " | ---: | ---: |")
    for f in worst_files:
        g = pick("worst", f, "gzip6", one)
        cells = [ms(pick("worst", f, t, one)["median_s"]) for t in present]
        q1 = ratio(pick("worst", f, "vorpack", one)["median_s"], g["median_s"]) if g else "n/a"
        q2 = ratio(pick("worst", f, "vorpack_nonstrict", one)["median_s"], g["median_s"]) if g else "n/a"
        L.append(f"| {f} | " + " | ".join(cells) + f" | {q1} | {q2} |")
    L.append("")

for set_name, title in (("corpus", "corpus"), ("large", "large corpus")):
    ds = [r for r in dec if r["set"] == set_name]
    if not ds:
        continue
    L.append(f"## Decompression of the {title} ({ds[0]['cpus']} CPUs, streams made with as many)\n")
    pairs = ordered(ds, lambda r: (r["comp"], r["comp_label"], r["dec"], r["dec_label"]))
    L.append("| stream from | decompressor | total wall s | MB/s | max RSS KiB |")
    L.append("| --- | --- | ---: | ---: | ---: |")
    for cid, clab, did, dlab in pairs:
        rs = [r for r in ds if r["comp"] == cid and r["dec"] == did]
        n = sum(r["orig"] for r in rs)
        t = sum(r["median_s"] for r in rs)
        L.append(f"| {clab} | {dlab} | {t:.3f} | {n / t / 1e6:.1f} | {max(r['maxrss_kib'] for r in rs)} |")
    L.append("")

if mem:
    L.append("## Peak memory\n")
    note = ("Max RSS (GNU time %M) of one run pinned to 1 or all CPUs; every output was decoded and compared with "
            "the input. Above the input = (peak - input size) / input size.")
    if env.get("BENCH_MEMORY_BIG") != "1":
        note += " The large inputs (64 and 256 MiB of random bytes, a 1.5 GiB tar) run with `bench/run --memory`."
    L.append(note + "\n")
    mem_descs = {d[1]: d[2] for d in descs if d[0] == "memory"}
    mem_files = ordered(mem, lambda r: r["file"])
    mem_tools = ordered(mem, lambda r: (r["comp"], r["comp_label"]))
    mem_cpus = sorted(set(r["cpus"] for r in mem))
    L.append("| input | bytes | compressor | " + " | ".join(f"{k} CPU peak KiB | {k} CPU above the input" for k in mem_cpus) + " |")
    L.append("| --- | ---: | --- | " + " | ".join("---: | ---:" for _ in mem_cpus) + " |")
    for f in mem_files:
        for t, lab in mem_tools:
            cells = []
            orig = None
            for k in mem_cpus:
                r = next((r for r in mem if r["file"] == f and r["comp"] == t and r["cpus"] == k), None)
                if r is None:
                    cells.append("- | -")
                    continue
                orig = r["orig"]
                peak = r["maxrss_kib"] * 1024
                cells.append(f"{r['maxrss_kib']} | {(peak - orig) / orig:.3f}" if orig else f"{r['maxrss_kib']} | -")
            L.append(f"| {f} | {orig} | {lab} | " + " | ".join(cells) + " |")
    big = [f for f in mem_files if f in mem_descs and mem_descs[f] != "the corpus file"]
    for f in big:
        L.append(f"\n{f}: {mem_descs[f]}")
    L.append("")

inproc_md = env.get("BENCH_INPROC_MD", "")
if inproc_md and os.path.exists(inproc_md):
    L.append("## In process (bench/inproc)\n")
    L.append("Both corpora through the libraries in one process (`bench/inproc`): liblzh8 (both forms, threads=1 "
             "and all threads), libdeflate levels 6 and 12 and zlib level 6 (raw deflate), zstd levels 3, 13 and 19. ")
    L.append(open(inproc_md).read())

text = "\n".join(L)
with open(out_md, "w") as fh:
    fh.write(text)
print()
print(text[text.index("## Targets"):])
