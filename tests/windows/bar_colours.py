"""Checks a decoded test-pattern frame: raw RGB rows on standard input, WIDTH HEIGHT as
arguments. Along a row between the pattern's black bands, the colour bars must appear in
the pattern's order (a red/blue swap or a wrong stride breaks the order)."""
import sys

BARS = [(192, 192, 192), (192, 192, 0), (0, 192, 192), (0, 192, 0), (192, 0, 192), (192, 0, 0),
        (0, 0, 192)]
TOLERANCE = 60


def nearest(pixel):
    best, index = None, None
    for i, bar in enumerate(BARS):
        d = max(abs(a - b) for a, b in zip(pixel, bar))
        if best is None or d < best:
            best, index = d, i
    return index if best <= TOLERANCE else None


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    data = sys.stdin.buffer.read()
    if len(data) != width * height * 3:
        sys.exit("expected %d bytes, got %d" % (width * height * 3, len(data)))
    y = height // 4
    row = data[y * width * 3:(y + 1) * width * 3]
    runs = []
    for x in range(width):
        i = nearest(tuple(row[3 * x:3 * x + 3]))
        if i is None:
            continue
        if not runs or runs[-1][0] != i:
            runs.append([i, 1])
        else:
            runs[-1][1] += 1
    bars = [i for i, n in runs if n >= 20]  # ignore the blurred edges between bars
    if len(bars) < 5:
        sys.exit("only %d bars found: %s" % (len(bars), bars))
    for a, b in zip(bars, bars[1:]):
        if b != (a + 1) % len(BARS):
            sys.exit("bars out of order: %s" % bars)
    print("bars in order:", bars)


main()
