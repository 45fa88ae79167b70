#!/usr/bin/env python3
"""Charts of a bench/run: PNG files drawn with matplotlib (Debian's
python3-matplotlib) from the run's measurements.

usage: charts.py --results results.tsv --inproc inproc.tsv --decode times.tsv --out DIR

  compress-cpus.png  wall time of every compressor over the corpus (the sum of
                     its files' medians) against the CPUs it was allowed, on
                     a log2 axis (so that 15 sits where it belongs, not
                     evenly after 4)
  ratio-speed.png    compression ratio against compression speed over the
                     corpus for every program and level on one CPU, and for
                     every codec and level in process on one thread; both
                     LZH8 forms marked
  decode-sizes.png   decompression time by file size, from bench/decode_sizes'
                     sweep (median of its rounds), one panel per kind of file
  inproc-mbps.png    compression and decompression MB/s of every codec in
                     process (bench/inproc), over all the files it timed, on
                     linear axes: single-threaded work (on one CPU) and
                     liblzh8 on all threads in separate, labelled groups

A chart whose measurements are missing (a part that did not run) is left out.
"""
import argparse
import csv
import os
import statistics
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def read_tsv(path):
    if not path or not os.path.exists(path):
        return []
    with open(path) as f:
        return list(csv.DictReader(f, delimiter="\t"))


def compress_cpus(rows, out):
    comp = [r for r in rows if r["stage"] == "comp" and r["set"] == "corpus" and "plain" not in r["comp"]]
    if not comp:
        return False
    files = sorted(set(r["file"] for r in comp))
    tools = []
    for r in comp:
        if (r["comp"], r["comp_label"]) not in tools:
            tools.append((r["comp"], r["comp_label"]))
    fig, ax = plt.subplots(figsize=(8, 5))
    all_k = sorted(set(int(r["cpus"]) for r in comp))
    for tool, label in tools:
        xs, ys = [], []
        for k in all_k:
            got = [float(r["median_s"]) for r in comp if r["comp"] == tool and int(r["cpus"]) == k]
            if len(got) == len(files):
                xs.append(k)
                ys.append(sum(got))
        if xs:
            style = "-o" if tool.startswith("vorpack") else "--."
            ax.plot(xs, ys, style, label=label, linewidth=2.2 if tool.startswith("vorpack") else 1.2)
    n = sum(int(next(r["orig"] for r in comp if r["file"] == f)) for f in files)
    ax.set_xscale("log", base=2)
    ax.set_yscale("log")
    ax.set_xticks(all_k)
    ax.set_xticklabels([str(k) for k in all_k])
    ax.set_xlabel("CPUs allowed (taskset; log2 axis)")
    ax.set_ylabel("wall time, s (sum of medians)")
    ax.set_title(f"Compression of the corpus ({len(files)} files, {n / 1048576:.1f} MiB)")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8, loc="center left", bbox_to_anchor=(1.0, 0.5))
    fig.tight_layout()
    fig.savefig(os.path.join(out, "compress-cpus.png"), dpi=110)
    plt.close(fig)
    return True


DECODER_LABELS = {
    "vorunpack": "vorunpack (vorpack stream)",
    "ld_g6": "libdeflate-gzip -d (gzip -6 stream)",
    "ld_l6": "libdeflate-gzip -d (libdeflate-gzip -6 stream)",
    "gzip_d": "gzip -d (gzip -6 stream)",
}


def decode_sizes(path, out):
    if not path or not os.path.exists(path):
        return False
    rounds = defaultdict(list)
    sizes = {}
    with open(path) as f:
        for line in f:
            part, name, size, _, dec, med = line.rstrip("\n").split("\t")
            if part != "sweep":
                continue
            rounds[(name, dec)].append(float(med))
            sizes[name] = int(size)
    if not rounds:
        return False
    kinds = []
    for name in sizes:
        kind = name.split("-")[1]
        if kind not in kinds:
            kinds.append(kind)
    decoders = []
    for _, dec in rounds:
        if dec not in decoders:
            decoders.append(dec)
    fig, axes = plt.subplots(1, len(kinds), figsize=(5 * len(kinds), 4.5), squeeze=False)
    for ax, kind in zip(axes[0], kinds):
        names = sorted((n for n in sizes if n.split("-")[1] == kind and sizes[n] > 0), key=lambda n: sizes[n])
        for dec in decoders:
            # hyperfine subtracts the shell's start, which can leave a
            # median of a tiny run at 0 or below: no point on a log scale.
            points = [(sizes[n], statistics.median(rounds[(n, dec)]) * 1000) for n in names if (n, dec) in rounds]
            points = [(x, y) for x, y in points if y > 0]
            xs = [x for x, _ in points]
            ys = [y for _, y in points]
            ax.plot(xs, ys, "-o" if dec == "vorunpack" else "--.", label=DECODER_LABELS.get(dec, dec),
                    linewidth=2.2 if dec == "vorunpack" else 1.2)
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xlabel("decoded size, bytes")
        ax.set_ylabel("wall time per run, ms")
        ax.set_title(f"Decompression by size: {kind}")
        ax.grid(True, which="both", alpha=0.3)
    axes[0][0].legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "decode-sizes.png"), dpi=110)
    plt.close(fig)
    return True


def _codec_totals(rows):
    """Per codec of bench/inproc, in its order: (id, label, ratio, comp MB/s, dec MB/s, all threads)."""
    order = []
    for r in rows:
        if r["codec"] not in order:
            order.append(r["codec"])
    totals = []
    for cid in order:
        rs = [r for r in rows if r["codec"] == cid]
        n = sum(int(r["bytes"]) for r in rs)
        packed = sum(int(r["compressed"]) for r in rs)
        ct = [float(r["comp_s"]) for r in rs if r["comp_s"] != "-"]
        comp = n / sum(ct) / 1e6 if len(ct) == len(rs) and sum(ct) > 0 else 0
        dt = sum(float(r["dec_s"]) for r in rs)
        totals.append(
            (cid, f"{rs[0]['library']} {rs[0]['setting']}", n / packed if packed else 0, comp,
             n / dt / 1e6 if dt > 0 else 0, "all threads" in rs[0]["setting"])
        )
    return totals


def inproc_mbps(rows, out):
    if not rows:
        return False
    totals = _codec_totals(rows)
    single = [t for t in totals if not t[5]]
    threaded = [t for t in totals if t[5]]
    groups = [("one thread, pinned to one CPU", single)]
    if threaded:
        groups.append(("liblzh8 on all threads (all CPUs the run was given)", threaded))
    n_files = len(set(r["file"] for r in rows))
    fig, axes = plt.subplots(len(groups), 2, figsize=(13, 1.2 + 0.42 * len(totals) + 0.8 * len(groups)),
                             squeeze=False, gridspec_kw={"height_ratios": [len(g[1]) + 1 for g in groups]})
    for row, (title, group) in enumerate(groups):
        labels = [t[1] for t in group]
        for col, (index, what) in enumerate(((3, "compression"), (4, "decompression"))):
            ax = axes[row][col]
            values = [t[index] for t in group]
            colors = ["tab:red" if t[0].startswith("lzh8") else "tab:blue" for t in group]
            ax.barh(range(len(labels)), values, color=colors)
            ax.set_yticks(range(len(labels)))
            ax.set_yticklabels(labels, fontsize=8)
            ax.invert_yaxis()
            # One scale a column, so that bars of both groups compare.
            ax.set_xlim(0, max([t[index] for t in totals] + [1]) * 1.18)
            ax.set_xlabel("MB/s of original bytes (linear axis)")
            ax.set_title(f"{what}: {title}", fontsize=9)
            ax.grid(True, axis="x", alpha=0.3)
            for i, v in enumerate(values):
                if v > 0:
                    ax.text(v, i, f" {v:.0f}", va="center", fontsize=7)
                elif what == "compression":
                    ax.text(0, i, " (not timed)", va="center", fontsize=7)
    fig.suptitle(f"bench/inproc: every codec in process over {n_files} files (both corpora)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "inproc-mbps.png"), dpi=110)
    plt.close(fig)
    return True


def ratio_speed(rows, inproc_rows, out):
    """Ratio against speed: the programs on one CPU, the libraries on one thread."""
    comp = [r for r in rows if r["stage"] == "comp" and r["set"] == "corpus" and r["cpus"] == "1"]
    panels = []
    if comp:
        files = set(r["file"] for r in comp)
        points = []
        for tool in dict.fromkeys(r["comp"] for r in comp):
            rs = [r for r in comp if r["comp"] == tool]
            if len(rs) != len(files) or "plain" in tool:
                continue
            n = sum(int(r["orig"]) for r in rs)
            points.append((rs[0]["comp_label"], n / sum(int(r["csize"]) for r in rs),
                           n / sum(float(r["median_s"]) for r in rs) / 1e6, tool.startswith("vorpack")))
        panels.append((f"programs on one CPU, the corpus ({len(files)} files; wall time)", points))
    if inproc_rows:
        points = [(t[1], t[2], t[3], t[0].startswith("lzh8")) for t in _codec_totals(inproc_rows)
                  if not t[5] and t[3] > 0 and t[0] != "lzh8-stream"]
        n_files = len(set(r["file"] for r in inproc_rows))
        panels.append((f"libraries in process on one thread ({n_files} files of both corpora)", points))
    if not panels:
        return False
    fig, axes = plt.subplots(1, len(panels), figsize=(7 * len(panels), 5.5), squeeze=False)
    for ax, (title, points) in zip(axes[0], panels):
        placed = []
        for label, ratio, speed, ours in points:
            ax.plot([speed], [ratio], "o" if ours else "s", color="tab:red" if ours else "tab:blue",
                    markersize=9 if ours else 6)
            # A label below its point where another point sits close by.
            near = any(abs(speed / s2 - 1) < 0.25 and abs(ratio - r2) < 0.04 * ratio for s2, r2 in placed)
            placed.append((speed, ratio))
            ax.annotate(label, (speed, ratio), textcoords="offset points", xytext=(6, -12 if near else 4),
                        fontsize=7, fontweight="bold" if ours else "normal")
        ax.set_xscale("log")
        ax.set_xlabel("compression speed, MB/s of original bytes (log axis)")
        ax.set_ylabel("compression ratio (original / compressed)")
        ax.set_title(title, fontsize=9)
        ax.grid(True, which="both", alpha=0.3)
    fig.suptitle("Ratio against speed: up and to the right is better (red: LZH8, both forms)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "ratio-speed.png"), dpi=110)
    plt.close(fig)
    return True


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--results", help="bench/run's results.tsv")
    ap.add_argument("--inproc", help="bench/inproc's TSV")
    ap.add_argument("--decode", help="bench/decode_sizes' times.tsv")
    ap.add_argument("--out", required=True, help="directory for the PNG files")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    made = []
    results = read_tsv(a.results)
    inproc = read_tsv(a.inproc)
    if compress_cpus(results, a.out):
        made.append("compress-cpus.png")
    if ratio_speed(results, inproc, a.out):
        made.append("ratio-speed.png")
    if decode_sizes(a.decode, a.out):
        made.append("decode-sizes.png")
    if inproc_mbps(inproc, a.out):
        made.append("inproc-mbps.png")
    print("charts:", ", ".join(made) if made else "none")


if __name__ == "__main__":
    main()
