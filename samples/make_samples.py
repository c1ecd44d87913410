#!/usr/bin/env python3
"""Writes the bundled sample runs. Run once; the outputs are committed.

Seeded, so running it again gives the same files byte for byte.
"""
import math
import random

rng = random.Random(20261208)


def write(name, comment, values, per_line, separator):
    with open(name, "w", newline="\n") as out:
        out.write(f"# {comment}\n")
        for start in range(0, len(values), per_line):
            out.write(separator.join(values[start:start + per_line]) + "\n")


def write_table(name, header, rows, separator):
    with open(name, "w", newline="\n") as out:
        for row in [header] + rows:
            out.write(separator.join(row) + "\n")


# A 50 Hz mains pick-up of 0.5 V amplitude sampled at 1 kHz (ten periods), with
# 20 mV of Gaussian noise: one column of volts.
sine = [f"{0.5 * math.sin(2 * math.pi * 50 * k / 1000) + rng.gauss(0, 0.02):.6f}"
        for k in range(200)]
write("noisy_sine.txt",
      "noisy sine: 50 Hz, 0.5 V amplitude, 20 mV noise, 1 kHz sampling; volts, one column",
      sine, 1, "")

# An hour of room temperature, one reading a minute, where the logger lost
# one reading and wrote nan: one column of degrees Celsius.
temperature = [f"{21.5 + 0.8 * math.sin(2 * math.pi * k / 60) + rng.gauss(0, 0.1):.2f}"
               for k in range(60)]
temperature[37] = "nan"
write("with_nan.txt",
      "with a NaN: room temperature, one reading a minute for an hour, one reading lost (nan); "
      "degrees Celsius, one column",
      temperature, 1, "")

# A two-channel capture as an oscilloscope exports it: a header, the time in
# seconds, channel 1 a 50 Hz pick-up of 0.5 V with 20 mV of noise, channel 2 a
# sensor current stepping from 200 uA to 1.2 mA halfway through, 5 uA of noise.
capture = [[f"{k / 1000:.3f}",
            f"{0.5 * math.sin(2 * math.pi * 50 * k / 1000) + rng.gauss(0, 0.02):.6f}",
            f"{(200e-6 if k < 120 else 1.2e-3) + rng.gauss(0, 5e-6):.4e}"]
           for k in range(240)]
write_table("capture.csv", ["time (s)", "ch1 (V)", "ch2 (A)"], capture, ",")

# A weather logger's export in a German locale: semicolons between fields and
# decimal commas, an hour of readings a minute apart.
weather = [[f"{k}",
            f"{1013.2 - 0.02 * k + rng.gauss(0, 0.05):.2f}".replace(".", ","),
            f"{21.5 + 0.8 * math.sin(2 * math.pi * k / 60) + rng.gauss(0, 0.1):.2f}".replace(".", ",")]
           for k in range(60)]
write_table("european.csv", ["Zeit (min)", "Luftdruck (hPa)", "Temperatur (C)"], weather, ";")
