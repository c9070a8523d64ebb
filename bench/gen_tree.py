#!/usr/bin/env python3
"""Makes a deterministic tree of test files for the benchmarks.

Given a seed, a file count and a total size, writes a folder tree with
nested folders and files of varied sizes (many small, some large, a few
empty). About a third of the files are byte-for-byte copies of others, put
in other folders under the same name, a name differing only in case, or
another name. Some files have the size of another file and differ from it in
one byte only (the first, one in the middle, the last, or one beside a
131072-byte block boundary). Some names recur in many folders with differing
case. Part of the names are Cyrillic (UTF-8).

The tree is made once into a cache folder and reused when a finished tree of
the same parameters and generator version is already there. The path of the
tree's root is printed on standard output.

    gen_tree.py [--seed N] [--files N] [--size 600M] [--shape S] [--cache DIR]

--shape gives other trees of the same count and size (the default, bench,
is the tree above):
  wide   few large folders (about 1,700 files each) with short names,
         f123456.bin, a third of the files copies named copy123_f45.bin
  deep   folders nested up to 12 deep (folder names of 18 characters),
         file names of 50 to 70 characters, a third of the files copies
         under the same long name in another folder
  twins  every file twice, in two folders under the same name, with the
         same size and content: every file is in a group of two by any
         criteria (the result window's table as large as the tree)
"""

import argparse
import hashlib
import os
import random
import shutil
import sys

GENERATOR_VERSION = 1
KIB = 1024
MIB = 1024 * KIB
BLOCK = 131072  # the engine's comparison block

FOLDER_WORDS = [
    "Photos", "Docs", "Music", "Backup", "Projects", "src", "Archive", "Old",
    "Work", "Scans", "Video", "tmp", "Downloads", "Reports", "2004", "2019",
    "Фото", "Документы", "Музыка", "Отчёты", "Архив", "Разное", "Работа",
]
FILE_WORDS = [
    "report", "image", "IMG", "photo", "data", "notes", "letter", "invoice",
    "track", "scan", "draft", "summary", "budget", "readme", "table", "plan",
    "отчёт", "письмо", "фото", "счёт", "заметки", "таблица", "договор", "план",
]
EXTENSIONS = [
    ".txt", ".jpg", ".JPG", ".png", ".doc", ".pdf", ".mp3", ".dat", ".cpp",
    ".h", ".xml", ".html", ".zip", ".bin", ".log", ".csv", "",
]
COMMON_NAMES = [
    "README.txt", "index.html", "Thumbs.db", "desktop.ini", "Makefile",
    "config.xml", "notes.txt", "Отчёт.doc", "список.txt", "cover.jpg",
]


def parse_size(text):
    units = {"K": KIB, "M": MIB, "G": 1024 * MIB}
    text = text.strip().upper().rstrip("B")
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


def log_uniform(rng, low, high):
    """An integer in [low, high), log-uniformly distributed (low >= 1)."""
    import math
    return min(high - 1, int(math.exp(rng.uniform(math.log(low), math.log(high)))))


def vary_case(rng, name):
    choice = rng.randrange(3)
    if choice == 0:
        return name.upper()
    if choice == 1:
        return name.lower()
    return name.title()


class Plan:
    """Decides every folder and file before anything is written."""

    def __init__(self, seed, file_count, total_size):
        self.rng = random.Random(seed)
        self.file_count = file_count
        self.total_size = total_size
        self.folders = []      # relative paths; 0 is the root ("")
        self.names_in = []     # per folder: set of case-folded names
        self.files = []        # dicts: folder, name, source, flip, size, time
        self._make_folders()
        self._make_files()
        self._fit_sizes()

    # -- folders -----------------------------------------------------------
    def _make_folders(self):
        rng = self.rng
        count = max(1, self.file_count // 25)
        depth = [0]
        self.folders.append("")
        self.names_in.append(set())
        for k in range(1, count):
            parent = rng.randrange(len(self.folders))
            while depth[parent] >= 7:
                parent = rng.randrange(len(self.folders))
            word = rng.choice(FOLDER_WORDS)
            name = f"{word}_{k}" if rng.random() < 0.9 else f"{word} {k}"
            path = os.path.join(self.folders[parent], name)
            self.folders.append(path)
            self.names_in.append(set())
            depth.append(depth[parent] + 1)

    def _unique_name(self, folder, name):
        taken = self.names_in[folder]
        stem, ext = os.path.splitext(name)
        candidate, n = name, 1
        while candidate.casefold() in taken:
            n += 1
            candidate = f"{stem} ({n}){ext}"
        taken.add(candidate.casefold())
        return candidate

    def _other_folder(self, folder):
        if len(self.folders) == 1:
            return folder
        other = self.rng.randrange(len(self.folders))
        while other == folder:
            other = self.rng.randrange(len(self.folders))
        return other

    # -- files -------------------------------------------------------------
    def _new_name(self):
        rng = self.rng
        if rng.random() < 0.06:
            name = rng.choice(COMMON_NAMES)
            return vary_case(rng, name) if rng.random() < 0.3 else name
        word = rng.choice(FILE_WORDS)
        return f"{word}_{rng.randrange(100000)}{rng.choice(EXTENSIONS)}"

    def _raw_size(self):
        """A size: an int (kept as it is), a float (a small or medium size,
        scaled later) or a negative float (the weight of a large file)."""
        rng = self.rng
        r = rng.random()
        if r < 0.005:
            return 0
        if r < 0.05:
            return rng.randrange(1, 64)
        if r < 0.053:  # sizes around the block boundary
            return rng.choice([BLOCK - 1, BLOCK, BLOCK + 1, 2 * BLOCK, 2 * BLOCK + 1])
        if r < 0.963:
            return float(log_uniform(rng, 64, 8 * KIB))
        if r < 0.999:
            return float(log_uniform(rng, 8 * KIB, 256 * KIB))
        return -float(log_uniform(rng, 1, 50))

    def _make_files(self):
        rng = self.rng
        n = self.file_count
        copies = n // 3
        variants = n // 40
        originals = max(1, n - copies - variants)
        for _ in range(originals):
            folder = rng.randrange(len(self.folders))
            self.files.append({
                "folder": folder,
                "name": self._unique_name(folder, self._new_name()),
                "source": None, "flip": None, "size": self._raw_size(),
                "time": rng.randrange(1104537600, 1735689600),  # 2005..2025
            })
        popular = list(range(min(originals, max(1, originals // 200))))
        for i in range(copies + variants):
            is_copy = i < copies
            if is_copy and rng.random() < 0.25:
                source = rng.choice(popular)  # some groups get many members
            else:
                source = rng.randrange(originals)
            src = self.files[source]
            if not is_copy and src["size"] == 0:
                src = None
                for _ in range(20):
                    source = rng.randrange(originals)
                    if self.files[source]["size"] != 0:
                        src = self.files[source]
                        break
                if src is None:
                    continue
            folder = self._other_folder(src["folder"])
            r = rng.random()
            if r < 0.5:
                name = src["name"]
            elif r < 0.65:
                name = vary_case(rng, src["name"])
            else:
                name = self._new_name()
            self.files.append({
                "folder": folder,
                "name": self._unique_name(folder, name),
                "source": source,
                "flip": None if is_copy else rng.randrange(4),
                "size": None,
                "time": src["time"] if rng.random() < 0.5 else rng.randrange(1104537600, 1735689600),
            })

    def _fit_sizes(self):
        """Scales the sizes so that the tree has about total_size bytes, a
        quarter of them in the large files."""
        files = self.files

        def raw(f):
            return f["size"] if f["source"] is None else files[f["source"]]["size"]

        fixed = sum(raw(f) for f in files if isinstance(raw(f), int))
        scaled = sum(raw(f) for f in files if isinstance(raw(f), float) and raw(f) > 0)
        weights = sum(-raw(f) for f in files if isinstance(raw(f), float) and raw(f) < 0)
        large_share = self.total_size / 4 if weights else 0
        factor = max(0.01, (self.total_size - large_share - fixed) / scaled) if scaled else 1
        unit = large_share / weights if weights else 0
        for f in files:
            s = f["size"]
            if f["source"] is None and isinstance(s, float):
                f["size"] = max(1, int(s * factor if s > 0 else -s * unit))
        for f in files:
            if f["source"] is not None:
                f["size"] = files[f["source"]]["size"]
        self.bytes = sum(f["size"] for f in files)


class ShapePlan:
    """The other shapes: files of sizes spread evenly about total / files,
    a share of them copies of others (the same content and size)."""

    LONG_WORDS = ["Quarterly_financial_statements", "Архив_проектной_документации",
                  "Customer_correspondence_backup", "Фотографии_с_мероприятий",
                  "Engineering_drawings_revision", "Материалы_для_презентации"]

    def __init__(self, seed, shape, file_count, total_size):
        rng = self.rng = random.Random(seed)
        self.folders = [""]
        self.files = []
        n = file_count
        average = max(1, total_size // max(1, n))
        def size():
            return rng.randrange(1, 2 * average)
        def when():
            return rng.randrange(1104537600, 1735689600)
        if shape == "wide":
            count = max(1, n // 1700)
            self.folders += [f"d{k}" for k in range(1, count + 1)]
            originals = n - n // 3
            for i in range(originals):
                self.files.append({"folder": 1 + i % count, "name": f"f{i}.bin", "source": None,
                                   "flip": None, "size": size(), "time": when()})
            for i in range(n - originals):
                source = rng.randrange(originals)
                folder = 1 + (self.files[source]["folder"] + rng.randrange(1, max(2, count))) % count \
                    if count > 1 else 1
                self.files.append({"folder": folder, "name": f"copy{i}_f{source}.bin",
                                   "source": source, "flip": None, "size": None, "time": when()})
        elif shape == "deep":
            count = max(1, n // 25)
            depth = [0]
            for k in range(1, count + 1):
                parent = rng.randrange(len(self.folders))
                while depth[parent] >= 12:
                    parent = rng.randrange(len(self.folders))
                self.folders.append(os.path.join(self.folders[parent], f"{rng.choice(self.LONG_WORDS)}_{k}"[:18]))
                depth.append(depth[parent] + 1)
            originals = n - n // 3
            for i in range(originals):
                name = f"{rng.choice(self.LONG_WORDS)}_{rng.choice(self.LONG_WORDS)}_{i}.dat"
                self.files.append({"folder": 1 + rng.randrange(count), "name": name, "source": None,
                                   "flip": None, "size": size(), "time": when()})
            for i in range(n - originals):
                source = rng.randrange(originals)
                folder = 1 + rng.randrange(count)
                while folder == self.files[source]["folder"] and count > 1:
                    folder = 1 + rng.randrange(count)
                self.files.append({"folder": folder, "name": self.files[source]["name"],
                                   "source": source, "flip": None, "size": None, "time": when()})
        elif shape == "twins":
            half = max(1, n // 2)
            count = max(1, half // 1000)
            self.folders += [f"a{k}" for k in range(count)] + [f"b{k}" for k in range(count)]
            for i in range(half):
                self.files.append({"folder": 1 + i % count, "name": f"file{i}.dat", "source": None,
                                   "flip": None, "size": size(), "time": when()})
            for i in range(half):
                self.files.append({"folder": 1 + count + i % count, "name": f"file{i}.dat",
                                   "source": i, "flip": None, "size": None,
                                   "time": self.files[i]["time"]})
        else:
            raise ValueError(f"unknown shape {shape}")
        for f in self.files:
            if f["source"] is not None:
                f["size"] = self.files[f["source"]]["size"]
        self.bytes = sum(f["size"] for f in self.files)


def flip_position(size, kind):
    if kind == 0:
        return 0
    if kind == 1:
        return size // 2
    if kind == 2 or size <= BLOCK + 1:
        return size - 1
    return BLOCK if size % 2 else BLOCK - 1


def write_tree(plan, root, seed):
    rng = random.Random(seed * 7919 + 1)
    pool_size = 64 * MIB
    pool = rng.randbytes(pool_size)
    pool2 = pool + pool[:32 * MIB]
    for rel in plan.folders[1:]:
        os.makedirs(os.path.join(root, rel), exist_ok=True)

    def content_of(index):
        f = plan.files[index]
        size = f["size"]
        offset = f["offset"]
        if size <= len(pool2) - offset:
            return pool2[offset:offset + size]
        data = bytearray()
        while len(data) < size:
            take = min(size - len(data), pool_size - offset)
            data += pool[offset:offset + take]
            offset = 0
        return bytes(data)

    for f in plan.files:
        f["offset"] = rng.randrange(pool_size) if f["source"] is None else None
    for f in plan.files:
        if f["source"] is not None:
            f["offset"] = plan.files[f["source"]]["offset"]
    # Write folder by folder, so files of one folder lie together on disk.
    order = sorted(range(len(plan.files)), key=lambda i: (plan.files[i]["folder"], i))
    for i in order:
        f = plan.files[i]
        data = content_of(i)
        if f["flip"] is not None:
            pos = flip_position(len(data), f["flip"])
            data = bytearray(data)
            data[pos] ^= 1 + (i % 255)
        path = os.path.join(root, plan.folders[f["folder"]], f["name"])
        with open(path, "wb") as out:
            out.write(data)
        os.utime(path, ns=(f["time"] * 10**9, f["time"] * 10**9))


def generator_digest():
    with open(os.path.abspath(__file__), "rb") as me:
        return hashlib.sha256(me.read()).hexdigest()[:16]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--size", default="600M", help="total bytes, with K, M or G")
    parser.add_argument("--shape", default="bench", choices=["bench", "wide", "deep", "twins"])
    parser.add_argument("--cache", default=os.environ.get("SVERKOL_BENCH_CACHE", "/tmp/sverkol-bench"))
    args = parser.parse_args()
    total = parse_size(args.size)
    name = f"tree-s{args.seed}-n{args.files}-b{total}"
    if args.shape != "bench":
        name = f"tree-{args.shape}-s{args.seed}-n{args.files}-b{total}"
    root = os.path.join(os.path.abspath(args.cache), name)
    stamp = root + ".done"
    signature = f"version {GENERATOR_VERSION} {generator_digest()}\n"
    if os.path.isdir(root) and os.path.isfile(stamp):
        with open(stamp, encoding="utf-8") as s:
            if s.readline() == signature:
                print(root)
                return 0
    os.makedirs(args.cache, exist_ok=True)
    for stale in (root, root + ".partial"):
        if os.path.isdir(stale):
            shutil.rmtree(stale)
    if os.path.exists(stamp):
        os.remove(stamp)
    plan = Plan(args.seed, args.files, total) if args.shape == "bench" else \
        ShapePlan(args.seed, args.shape, args.files, total)
    partial = root + ".partial"
    os.makedirs(partial)
    write_tree(plan, partial, args.seed)
    os.rename(partial, root)
    copies = sum(1 for f in plan.files if f["source"] is not None and f["flip"] is None)
    variants = sum(1 for f in plan.files if f["flip"] is not None)
    with open(stamp, "w", encoding="utf-8") as s:
        s.write(signature)
        s.write(f"files {len(plan.files)}\nfolders {len(plan.folders)}\n")
        s.write(f"bytes {plan.bytes}\ncopies {copies}\none-byte variants {variants}\n")
    print(f"made {len(plan.files)} files, {len(plan.folders)} folders, "
          f"{plan.bytes / MIB:.0f} MiB, {copies} copies, {variants} one-byte variants",
          file=sys.stderr)
    print(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
