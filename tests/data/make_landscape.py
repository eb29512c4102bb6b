#!/usr/bin/python3
"""Makes landscape.png, a small natural-looking scene (sky, sun, hills,
a lake and a meadow) with a wide, uneven grey-level histogram, for the tests
that chart the histogram of a photograph. Deterministic; run again only to
change the picture:  /usr/bin/python3 tests/data/make_landscape.py
"""
import os

import numpy as np
from PIL import Image

W, H = 240, 160
rng = np.random.default_rng(20240611)


def fractal_noise(h, w, octaves=6):
    """Sum of upsampled random grids: cheap 1/f noise in [0, 1]."""
    out = np.zeros((h, w))
    amp, total = 1.0, 0.0
    for o in range(octaves):
        gh, gw = 2 + 2 ** o, 2 + 2 ** o
        grid = rng.random((gh, gw))
        ys = np.linspace(0, gh - 1, h)
        xs = np.linspace(0, gw - 1, w)
        y0 = np.floor(ys).astype(int).clip(0, gh - 2)
        x0 = np.floor(xs).astype(int).clip(0, gw - 2)
        fy = (ys - y0)[:, None]
        fx = (xs - x0)[None, :]
        a = grid[y0][:, x0]
        b = grid[y0][:, x0 + 1]
        c = grid[y0 + 1][:, x0]
        d = grid[y0 + 1][:, x0 + 1]
        out += amp * ((a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy)
        total += amp
        amp *= 0.55
    return out / total


y = np.arange(H)[:, None] * np.ones((1, W))
x = np.ones((H, 1)) * np.arange(W)[None, :]
img = np.zeros((H, W, 3))

# Sky: deep blue overhead fading to a hazy horizon, with soft clouds.
t = y / H
sky = np.stack([70 + 150 * t, 120 + 110 * t, 200 + 45 * t], axis=-1)
clouds = np.clip((fractal_noise(H, W) - 0.5) * 3.0, 0, 1)[..., None]
sky = sky * (1 - clouds) + 245 * clouds
# Sun with a glow.
r = np.hypot(x - 180, y - 30)
glow = np.exp(-(r / 22.0) ** 2)[..., None]
sky = sky * (1 - glow) + np.array([255, 250, 220]) * glow
img[:] = sky

# Distant blue-grey hills, then darker green hills in front.
ridge = fractal_noise(1, W, 7)[0]
far = 75 + 120 * (ridge - ridge.mean())
near_ridge = fractal_noise(1, W, 7)[0]
near = 100 + 110 * (near_ridge - near_ridge.mean())
tex = fractal_noise(H, W, 7)
far_mask = (y >= far[None, :])[..., None]
img = np.where(far_mask, np.stack([95 + 30 * tex, 110 + 30 * tex, 135 + 30 * tex], -1), img)
near_mask = (y >= near[None, :])[..., None]
shade = (y - near[None, :]) / H
img = np.where(near_mask, np.stack([40 + 50 * tex - 40 * shade, 80 + 70 * tex - 40 * shade,
                                    30 + 30 * tex - 20 * shade], -1), img)

# A lake reflecting the sky, and a meadow in the foreground.
lake = (y > 112) & (y < 128) & (np.abs(x - 90) < 70 - (y - 112) * 2)
ripple = fractal_noise(H, W, 6)
refl = sky[::-1][np.clip(2 * 112 - y.astype(int), 0, H - 1), x.astype(int)] * 0.8
img = np.where(lake[..., None], refl * (0.85 + 0.3 * ripple[..., None]), img)
meadow = (y >= 128)[..., None]
grass = fractal_noise(H, W, 8)
img = np.where(meadow, np.stack([30 + 200 * (grass - 0.3), 70 + 220 * (grass - 0.3), 10 + 60 * grass], -1), img)

# Sensor noise and a gentle vignette, as a camera would add.
img += rng.normal(0, 4, img.shape)
vign = 1 - 0.35 * (((x - W / 2) / W) ** 2 + ((y - H / 2) / H) ** 2)
img *= vign[..., None]
img = np.clip(np.rint(img), 0, 255).astype(np.uint8)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "landscape.png")
Image.fromarray(img, "RGB").save(out, dpi=(300, 300), optimize=True)
print(out, os.path.getsize(out), "bytes")
