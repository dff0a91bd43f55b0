#!/usr/bin/env python3
# Generates the delivered scan pattern list (data/DataFlyTo.ini, GBK) and one
# small picture of each pattern in data/Bmp Units/, plus None.bmp. Run from
# the top folder.
import struct, os
modes = [  # section, number, prefix S, patterns (description)
 ("SixTeen", 0, 16, ["从右到左，上下两组并行", "从左到右，上下两组并行", "从右到左，逐行折返", "从左到右，逐行折返"]),
 ("Eight", 1, 8, ["从右到左，上下两组并行", "从左到右，上下两组并行", "从右到左，每八行折返", "从左到右，每八行折返"]),
 ("Four", 2, 4, ["从右到左，直行", "从左到右，直行", "从右到左，每四行折返", "从左到右，每四行折返", "从右到左，每八列折返", "从左到右，每八列折返"]),
 ("Two", 3, 2, ["从右到左，直行", "从左到右，直行", "从右到左，每两行折返", "从左到右，每两行折返"]),
 ("Satic", 4, 1, ["从右到左，直行", "从左到右，直行"]),
]
W, H = 108, 44
def bmp(path, pixels):
    row = (W + 3) & ~3
    palette = [(255,255,255),(0,0,0),(0,0,255),(255,0,0)]
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r,g,b) in palette) + b"\0"*4*(256-len(palette))
    data = b""
    for y in range(H-1, -1, -1):
        data += bytes(pixels[y]) + b"\0"*(row-W)
    off = 14 + 40 + len(pal)
    hdr = struct.pack("<2sIHHI", b"BM", off+len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    open(path, "wb").write(hdr+info+pal+data)
def canvas():
    p = [[0]*W for _ in range(H)]
    for x in range(W): p[0][x] = p[H-1][x] = 1
    for y in range(H): p[y][0] = p[y][W-1] = 1
    return p
def hline(p, y, x0, x1, c=2):
    for x in range(min(x0,x1), max(x0,x1)+1): p[y][x] = c
def vline(p, x, y0, y1, c=2):
    for y in range(min(y0,y1), max(y0,y1)+1): p[y][x] = c
def arrow(p, x, y, leftward):
    for d in range(1, 4):
        xx = x + d if leftward else x - d
        p[y-d][xx] = p[y+d][xx] = 3
def picture(rows, leftward, fold):
    p = canvas()
    gap = (H - 8) // max(rows, 1)
    ys = [4 + gap//2 + i*gap for i in range(rows)]
    x0, x1 = (W-6, 5) if leftward else (5, W-6)
    for i, y in enumerate(ys):
        a, b = (x0, x1) if (not fold or i % 2 == 0) else (x1, x0)
        hline(p, y, a, b)
        arrow(p, b, y, a > b)
        if fold and i + 1 < len(ys): vline(p, b, y, ys[i+1])
    return p
ini = []
for section, number, s, pats in modes:
    ini.append("[%s]" % section)
    ini.append("FlyToCount=%d" % len(pats))
    for k, d in enumerate(pats, 1):
        ini.append("%d=%d.%d %s" % (k, number, k, d))
        leftward = "从右到左" in d
        fold = "折返" in d
        rows = {16: 4, 8: 4, 4: 3, 2: 2, 1: 1}[s]
        bmp("data/Bmp Units/%d-%d.bmp" % (s, k), picture(rows, leftward, fold))
    ini.append("")
p = canvas()
for i in range(4, min(W, H*2)):
    x, y = i, i * H // W
    if 0 < y < H-1: p[y][x] = 3
bmp("data/Bmp Units/None.bmp", p)
open("data/DataFlyTo.ini", "wb").write("\r\n".join(ini).encode("gbk"))
