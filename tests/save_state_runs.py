"""Save states through quillon-headless, end to end.

    python3 save_state_runs.py restore OUTDIR FRAMES K[,K...] COMMAND... -- RUN_ARGS...
    python3 save_state_runs.py refusals OUTDIR COMMAND... -- RUN_ARGS...

COMMAND is the runner (behind its emulator, if any); RUN_ARGS choose what it runs (--disc,
--exe, --pad).

restore: a run of FRAMES frames must end as a run of K frames saved with --save-state, then
restored by a new process with --load-state and run FRAMES - K more: the same cycle count,
picture and VRAM hashes, and the sound of the restored run equal to the whole run's from
frame K on. Two processes saving at the same frame write the same file. The pictures,
sounds and states stay in OUTDIR for a person to look at.

refusals: a state that is truncated, of another version, build or record size, damaged or
not a state at all, and one that is missing, each end the run at once with status 1 and the
message naming the file and the reason, writing nothing (the outputs that the run was asked
to write keep their old content); a state that cannot be written is a failure of its own."""
import os
import re
import struct
import subprocess
import sys

SAMPLES_PER_FRAME = 735
BYTES_PER_STEREO_SAMPLE = 4
# The header: magic (8 bytes), version, record size (32 bits each), build, checksum.
VERSION_OFFSET = 8
SIZE_OFFSET = 12
BUILD_OFFSET = 16
HEADER_SIZE = 32


def run(command):
    result = subprocess.run(command, capture_output=True)
    return result.returncode, result.stdout.decode("utf-8", "replace"), result.stderr.decode(
        "utf-8", "replace")


def run_ok(command):
    status, out, err = run(command)
    if status != 0:
        sys.exit(f"FAILED: {' '.join(command)}\nexited with {status}\n{out}{err}")
    return out


def stats(output):
    return dict(re.findall(r"^(\w+): (\S+)$", output, re.MULTILINE))


def wav_samples(path):
    with open(path, "rb") as file:
        data = file.read()
    at = data.find(b"data", 12)
    (length,) = struct.unpack_from("<I", data, at + 4)
    return data[at + 8:at + 8 + length]


def restore(out_dir, frames, save_points, command, run_args):
    failures = []
    whole = stats(run_ok(command + run_args + [
        "--frames", str(frames), "--stats", "--wav", f"{out_dir}/whole.wav",
        "--screenshot", f"{out_dir}/whole.png"]))
    whole_sound = wav_samples(f"{out_dir}/whole.wav")
    for k in save_points:
        state = f"{out_dir}/at-{k}.state"
        run_ok(command + run_args + ["--frames", str(k), "--save-state", state])
        if k == save_points[0]:
            again = f"{out_dir}/at-{k}-again.state"
            run_ok(command + run_args + ["--frames", str(k), "--save-state", again])
            with open(state, "rb") as first, open(again, "rb") as second:
                if first.read() != second.read():
                    failures.append(f"saved at frame {k} twice: the files differ")
        restored = stats(run_ok(command + run_args + [
            "--load-state", state, "--frames", str(frames - k), "--stats",
            "--wav", f"{out_dir}/from-{k}.wav", "--screenshot", f"{out_dir}/from-{k}.png"]))
        for name in ("cycles", "picture_hash", "vram_hash"):
            if restored.get(name) != whole.get(name):
                failures.append(f"saved at frame {k}: {name} expected {whole.get(name)}, "
                                f"actual {restored.get(name)}")
        expected = whole_sound[k * SAMPLES_PER_FRAME * BYTES_PER_STEREO_SAMPLE:]
        actual = wav_samples(f"{out_dir}/from-{k}.wav")
        if actual != expected:
            first = next((i for i in range(min(len(actual), len(expected)))
                          if actual[i] != expected[i]), min(len(actual), len(expected)))
            failures.append(f"saved at frame {k}: the sound differs from stereo sample "
                            f"{first // BYTES_PER_STEREO_SAMPLE} after the restore "
                            f"({len(actual)} bytes, expected {len(expected)})")
    if failures:
        sys.exit("FAILED:\n  " + "\n  ".join(failures) + f"\nLook at and listen to {out_dir}")
    print(f"restored at frames {save_points}: the same {frames}-frame run")


def with_field(state, offset, value):
    return state[:offset] + struct.pack("<I", value) + state[offset + 4:]


def damaged_states(state):
    """Name, bytes and the reason the runner must give."""
    (version,) = struct.unpack_from("<I", state, VERSION_OFFSET)
    (size,) = struct.unpack_from("<I", state, SIZE_OFFSET)
    middle = HEADER_SIZE + (len(state) - HEADER_SIZE) // 2
    return [
        ("truncated", state[:middle], "TruncatedState"),
        ("truncated-header", state[:HEADER_SIZE - 1], "TruncatedState"),
        ("other-version", with_field(state, VERSION_OFFSET, version + 1), "OtherVersion"),
        ("other-size", with_field(state, SIZE_OFFSET, size + 4) + bytes(4), "OtherMachineSize"),
        ("other-build", with_field(state, BUILD_OFFSET, 0x12345678), "OtherBuild"),
        ("damaged", state[:middle] + bytes([state[middle] ^ 1]) + state[middle + 1:],
         "DamagedState"),
        ("longer", state + bytes(1), "StreamTooLong"),
        ("not-a-state", b"RIFF" + state[4:], "NotASaveState"),
    ]


def refusals(out_dir, command, run_args):
    failures = []
    good = f"{out_dir}/good.state"
    run_ok(command + run_args + ["--frames", "2", "--save-state", good])
    with open(good, "rb") as file:
        state = file.read()

    outputs = {f"{out_dir}/out.state": b"an older state", f"{out_dir}/out.png": b"a picture"}
    cases = damaged_states(state) + [("missing", None, "FileNotFound")]
    for name, content, reason in cases:
        path = f"{out_dir}/{name}.state"
        if os.path.exists(path):
            os.remove(path)
        if content is not None:
            with open(path, "wb") as file:
                file.write(content)
        for output, old in outputs.items():
            with open(output, "wb") as file:
                file.write(old)
        status, _, err = run(command + run_args + [
            "--load-state", path, "--frames", "2", "--save-state", f"{out_dir}/out.state",
            "--screenshot", f"{out_dir}/out.png"])
        expected = f"Não consegui carregar o estado {path}: {reason}\n"
        if status != 1 or err != expected:
            failures.append(f"{name}: expected status 1 and {expected!r}, "
                            f"actual status {status} and {err!r}")
        for output, old in outputs.items():
            with open(output, "rb") as file:
                if file.read() != old:
                    failures.append(f"{name}: {output} was overwritten")
        if content is not None:
            with open(path, "rb") as file:
                if file.read() != content:
                    failures.append(f"{name}: the state itself was changed")

    unwritable = f"{out_dir}/missing-folder/out.state"
    status, _, err = run(command + run_args + ["--frames", "2", "--save-state", unwritable])
    expected = f"Não consegui salvar o estado {unwritable}: FileNotFound\n"
    if status != 1 or err != expected:
        failures.append(f"unwritable: expected status 1 and {expected!r}, "
                        f"actual status {status} and {err!r}")
    if failures:
        sys.exit("FAILED:\n  " + "\n  ".join(failures))
    print(f"{len(cases)} refused states and an unwritable one, each reported")


def main():
    arguments = sys.argv[1:]
    split = arguments.index("--")
    mode, out_dir, rest, run_args = arguments[0], arguments[1], arguments[2:split], arguments[
        split + 1:]
    os.makedirs(out_dir, exist_ok=True)
    if mode == "restore":
        frames, points, command = int(rest[0]), [int(k) for k in rest[1].split(",")], rest[2:]
        restore(out_dir, frames, points, command, run_args)
    elif mode == "refusals":
        refusals(out_dir, rest, run_args)
    else:
        sys.exit(f"unknown mode {mode}")


main()
