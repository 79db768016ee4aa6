"""Small drawing kit for the program's pictures.

Pictures are drawn with plain shapes on a canvas eight times larger than the result and
then scaled down, which gives smooth edges. Shapes are placed in units: by default the
canvas is 100 units wide, so one drawing serves every picture size. GIF output keeps
one palette entry for full transparency; edge pixels are blended onto a white matte,
the colour of every page and list the pictures are shown on.
"""

from PIL import Image, ImageDraw, ImageFilter

SUPERSAMPLE = 8
WHITE = (255, 255, 255)


class Canvas:
    """A drawing surface; box() gives a view that maps 0..100 units into a sub-square."""

    def __init__(self, width, height, unit=None):
        self.width = width
        self.height = height
        self.img = Image.new("RGBA", (width * SUPERSAMPLE, height * SUPERSAMPLE), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.img)
        self.scale = (unit if unit is not None else width / 100.0) * SUPERSAMPLE
        self.ox = 0.0
        self.oy = 0.0

    def box(self, x0, y0, x1):
        view = Canvas.__new__(Canvas)
        view.__dict__.update(self.__dict__)
        view.ox = self.ox + x0 * self.scale
        view.oy = self.oy + y0 * self.scale
        view.scale = self.scale * (x1 - x0) / 100.0
        return view

    # Coordinates and lengths in canvas pixels.
    def pt(self, x, y):
        return (self.ox + x * self.scale, self.oy + y * self.scale)

    def len(self, v):
        return max(1, int(round(v * self.scale))) if v else 0

    def _bbox(self, cx, cy, rx, ry):
        x0, y0 = self.pt(cx - rx, cy - ry)
        x1, y1 = self.pt(cx + rx, cy + ry)
        return [x0, y0, x1, y1]

    # Shapes. Colours are "#rrggbb" strings or RGBA tuples; CLEAR erases.
    def ellipse(self, cx, cy, rx, ry, fill=None, outline=None, width=0):
        self.draw.ellipse(self._bbox(cx, cy, rx, ry), fill=fill, outline=outline,
                          width=self.len(width) if outline else 0)

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.ellipse(cx, cy, r, r, fill, outline, width)

    def poly(self, points, fill=None, outline=None, width=0):
        pts = [self.pt(x, y) for x, y in points]
        self.draw.polygon(pts, fill=fill, outline=outline, width=self.len(width) if outline else 0)

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=0, radius=0):
        a = self.pt(x0, y0)
        b = self.pt(x1, y1)
        self.draw.rounded_rectangle([a[0], a[1], b[0], b[1]], radius=radius * self.scale,
                                    fill=fill, outline=outline,
                                    width=self.len(width) if outline else 0)

    def line(self, points, color, width, caps=True):
        pts = [self.pt(x, y) for x, y in points]
        self.draw.line(pts, fill=color, width=self.len(width), joint="curve")
        if caps:
            r = width / 2.0
            for x, y in (points[0], points[-1]):
                self.circle(x, y, r, fill=color)

    def arc(self, cx, cy, rx, ry, start, end, color, width, caps=True):
        """An arc centred on the ellipse (cx, cy, rx, ry); angles in degrees, clockwise from 3 o'clock."""
        import math
        half = width / 2.0
        self.draw.arc(self._bbox(cx, cy, rx + half, ry + half), start, end, fill=color,
                      width=self.len(width))
        if caps:
            for a in (start, end):
                t = math.radians(a)
                self.circle(cx + rx * math.cos(t), cy + ry * math.sin(t), half, fill=color)

    def chord(self, cx, cy, rx, ry, start, end, fill=None, outline=None, width=0):
        self.draw.chord(self._bbox(cx, cy, rx, ry), start, end, fill=fill, outline=outline,
                        width=self.len(width) if outline else 0)

    def pieslice(self, cx, cy, rx, ry, start, end, fill=None, outline=None, width=0):
        self.draw.pieslice(self._bbox(cx, cy, rx, ry), start, end, fill=fill, outline=outline,
                           width=self.len(width) if outline else 0)

    def gradient_rect(self, x0, y0, x1, y1, top, bottom, radius=0):
        """A rounded rectangle filled with a vertical gradient between two RGB colours."""
        a = [int(v) for v in self.pt(x0, y0)]
        b = [int(v) for v in self.pt(x1, y1)]
        w, h = b[0] - a[0], b[1] - a[1]
        grad = Image.new("RGBA", (w, h))
        gd = ImageDraw.Draw(grad)
        for row in range(h):
            t = row / max(1, h - 1)
            gd.line([(0, row), (w, row)], fill=tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3)) + (255,))
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).rounded_rectangle([0, 0, w - 1, h - 1], radius=radius * self.scale, fill=255)
        self.img.paste(grad, (a[0], a[1]), mask)

    def result(self):
        """The picture at its final size, RGBA."""
        small = self.img.convert("RGBa").resize((self.width, self.height), Image.Resampling.BOX)
        return small.convert("RGBA")


CLEAR = (0, 0, 0, 0)


def hex_rgb(color):
    color = color.lstrip("#")
    return tuple(int(color[i:i + 2], 16) for i in (0, 2, 4))


def save_gif(rgba, path, matte=WHITE, alpha_cut=128):
    """Writes an RGBA picture as a GIF with one transparent palette entry (when needed).

    Pixels at least half covered are blended onto the matte; the rest become the
    transparent entry. A picture of at most 255 colours keeps them exactly (so a fill
    colour meets the page colour it must match); a richer one is reduced to 255.
    """
    alpha = list(rgba.getchannel("A").getdata())
    rgb = Image.new("RGB", rgba.size, matte)
    rgb.paste(rgba.convert("RGB"), (0, 0), rgba.getchannel("A"))
    pixels = list(rgb.getdata())
    transparent = [a < alpha_cut for a in alpha]
    opaque_colors = sorted({p for p, t in zip(pixels, transparent) if not t})
    if len(opaque_colors) <= 255:
        index = {color: i for i, color in enumerate(opaque_colors)}
        palette = [v for color in opaque_colors for v in color]
        indices = [index[p] if not t else 0 for p, t in zip(pixels, transparent)]
        count = len(opaque_colors)
    else:
        q = rgb.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
        palette = q.getpalette()[: 255 * 3]
        indices = list(q.getdata())
        count = 255
    palette += [0] * (count * 3 - len(palette))
    clear = count
    palette += list(matte)
    out = Image.new("P", rgba.size)
    out.putdata([clear if t else i for i, t in zip(indices, transparent)])
    out.putpalette(palette)
    if any(transparent):
        out.save(path, format="GIF", transparency=clear, optimize=False)
    else:
        out.save(path, format="GIF", optimize=False)


def mask_shape(width, height, draw_fn):
    """A supersampled L mask of a shape drawn by draw_fn(ImageDraw, scale)."""
    mask = Image.new("L", (width * SUPERSAMPLE, height * SUPERSAMPLE), 0)
    draw_fn(ImageDraw.Draw(mask), SUPERSAMPLE)
    return mask


def erode(mask, pixels):
    """The mask shrunk by the given number of final pixels (for borders)."""
    half = int(round(pixels * SUPERSAMPLE))
    # Pad with empty space first: the filter leaves a band along the picture's edges
    # untouched, and a shape reaching an edge must get its border there too.
    padded = Image.new("L", (mask.width + 4 * half, mask.height + 4 * half), 0)
    padded.paste(mask, (2 * half, 2 * half))
    eroded = padded.filter(ImageFilter.MinFilter(2 * half + 1))
    return eroded.crop((2 * half, 2 * half, 2 * half + mask.width, 2 * half + mask.height))


def downsample(img, width, height):
    return img.convert("RGBa").resize((width, height), Image.Resampling.BOX).convert("RGBA")
