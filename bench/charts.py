#!/usr/bin/env python3
"""Charts of a bench/run: PNG files drawn with matplotlib (Debian's
python3-matplotlib) from the run's measurements.

usage: charts.py --results results.tsv --inproc inproc.tsv --decode times.tsv --out DIR

  compress-cpus.png  wall time of every compressor over the corpus (the sum of
                     its files' medians) against the CPUs it was allowed
  decode-sizes.png   decompression time by file size, from bench/decode_sizes'
                     sweep (median of its rounds), one panel per kind of file
  inproc-mbps.png    compression and decompression MB/s of every codec in
                     process (bench/inproc), over all the files it timed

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
    ax.set_xlabel("CPUs allowed (taskset)")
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


def inproc_mbps(rows, out):
    if not rows:
        return False
    codecs = []
    for r in rows:
        key = (r["codec"], f"{r['library']} {r['setting']}")
        if key not in codecs:
            codecs.append(key)
    comp, dec = [], []
    for cid, _ in codecs:
        rs = [r for r in rows if r["codec"] == cid]
        n = sum(int(r["bytes"]) for r in rs)
        ct = [float(r["comp_s"]) for r in rs if r["comp_s"] != "-"]
        comp.append(n / sum(ct) / 1e6 if len(ct) == len(rs) and sum(ct) > 0 else 0)
        dt = sum(float(r["dec_s"]) for r in rs)
        dec.append(n / dt / 1e6 if dt > 0 else 0)
    labels = [label for _, label in codecs]
    fig, axes = plt.subplots(1, 2, figsize=(12, 5))
    for ax, values, what in ((axes[0], comp, "compression"), (axes[1], dec, "decompression")):
        colors = ["tab:red" if cid.startswith("lzh8") else "tab:blue" for cid, _ in codecs]
        ax.barh(range(len(labels)), values, color=colors)
        ax.set_yticks(range(len(labels)))
        ax.set_yticklabels(labels, fontsize=8)
        ax.invert_yaxis()
        if what == "compression":
            ax.set_xscale("log")
        ax.set_xlabel("MB/s (original bytes)")
        ax.set_title(f"In process: {what}")
        ax.grid(True, axis="x", which="both", alpha=0.3)
        for i, v in enumerate(values):
            if v > 0:
                ax.text(v, i, f" {v:.0f}", va="center", fontsize=7)
    n_files = len(set(r["file"] for r in rows))
    fig.suptitle(f"bench/inproc over {n_files} files (single-threaded work on one CPU)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "inproc-mbps.png"), dpi=110)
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
    if compress_cpus(read_tsv(a.results), a.out):
        made.append("compress-cpus.png")
    if decode_sizes(a.decode, a.out):
        made.append("decode-sizes.png")
    if inproc_mbps(read_tsv(a.inproc), a.out):
        made.append("inproc-mbps.png")
    print("charts:", ", ".join(made) if made else "none")


if __name__ == "__main__":
    main()
