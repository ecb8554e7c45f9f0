"""Holds the picture the mdec_decode guest program displays to the source picture it was
encoded from (PSNR at least MIN_PSNR dB) and to our own integer decoding of the same
stream (every pixel equal).

    python3 mdec_psnr.py HEADLESS EXE FRAMES SOURCE.ppm EXPECTED.ppm OUT.png [EMULATOR...]

The screenshot stays at OUT.png for a person to look at."""
import math
import struct
import subprocess
import sys
import zlib

MIN_PSNR = 30.0


def read_ppm(path):
    with open(path, "rb") as file:
        data = file.read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    if magic != b"P6" or depth != b"255":
        sys.exit(f"{path}: not an 8-bit P6 picture")
    width, height = map(int, size.split())
    return width, height, [tuple(pixels[i:i + 3]) for i in range(0, 3 * width * height, 3)]


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """8-bit RGB or RGBA, not interlaced: what the runner writes."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    position, idat = 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(f"{path}: unexpected PNG format")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        rows.append(line)
        previous = line
    pixels = [tuple(row[x * channels:x * channels + 3]) for row in rows for x in range(width)]
    return width, height, pixels


def psnr(a, b):
    squares = sum((p - q) ** 2 for pa, pb in zip(a, b) for p, q in zip(pa, pb))
    return math.inf if squares == 0 else 10 * math.log10(255 ** 2 * 3 * len(a) / squares)


def main():
    headless, exe, frames, source_path, expected_path, out = sys.argv[1:7]
    emulator = sys.argv[7:]  # what runs a cross-built headless program (Wine), if anything
    run = subprocess.run(emulator + [headless, "--exe", exe, "--frames", frames, "--screenshot", out],
                         capture_output=True, text=True)
    sys.stdout.write(run.stdout + run.stderr)
    if run.returncode != 0:
        sys.exit(f"quillon-headless exited with {run.returncode}")

    width, height, source = read_ppm(source_path)
    _, _, expected = read_ppm(expected_path)
    shown_width, shown_height, shown = read_png(out)
    if (shown_width, shown_height) != (width, height):
        sys.exit(f"FAIL picture size: expected {width} x {height}, "
                 f"actual {shown_width} x {shown_height}")

    failures = []
    measured = psnr(source, shown)
    print(f"PSNR against the source: {measured:.2f} dB (reference decoding "
          f"{psnr(source, expected):.2f} dB)")
    if measured < MIN_PSNR:
        failures.append(f"PSNR: expected at least {MIN_PSNR} dB, actual {measured:.2f} dB")
    differing = [i for i in range(len(shown)) if shown[i] != expected[i]]
    if differing:
        i = differing[0]
        failures.append(f"{len(differing)} pixels differ from our own decoding; the first at "
                        f"({i % width}, {i // width}): expected {expected[i]}, actual {shown[i]}")
    if failures:
        sys.exit("FAILED:\n  " + "\n  ".join(failures) + f"\nLook at the picture: {out}")
    print("picture matches the decoding")


if __name__ == "__main__":
    main()
