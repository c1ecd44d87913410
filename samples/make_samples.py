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


# A 50 Hz mains pick-up of 0.5 V amplitude sampled at 1 kHz (ten periods), with
# 20 mV of Gaussian noise: one column of volts.
sine = [f"{0.5 * math.sin(2 * math.pi * 50 * k / 1000) + rng.gauss(0, 0.02):.6f}"
        for k in range(200)]
write("noisy_sine.txt",
      "noisy sine: 50 Hz, 0.5 V amplitude, 20 mV noise, 1 kHz sampling; volts, one column",
      sine, 1, "")

# A sensor current stepping from 200 uA to 1.2 mA halfway through, with 5 uA
# of noise: comma-separated rows of ten readings in amperes.
step = [f"{(200e-6 if k < 120 else 1.2e-3) + rng.gauss(0, 5e-6):.4e}" for k in range(240)]
write("step.txt",
      "step: sensor current 200 uA -> 1.2 mA after 120 readings, 5 uA noise; amperes, 10 per row",
      step, 10, ", ")

# An hour of room temperature, one reading a minute, where the logger lost
# one reading and wrote nan: semicolon-separated rows of six, degrees Celsius.
temperature = [f"{21.5 + 0.8 * math.sin(2 * math.pi * k / 60) + rng.gauss(0, 0.1):.2f}"
               for k in range(60)]
temperature[37] = "nan"
write("with_nan.txt",
      "with a NaN: room temperature, one reading a minute for an hour, one reading lost (nan); "
      "degrees Celsius, 6 per row",
      temperature, 6, "; ")
