"""The five message designs: bubble pictures, templates, blank page, header, preview.

A bubble is drawn once whole and cut into its nine pieces (four corners, four edges
and the middle), so the pieces meet without seams. The tail of a bubble sits in the
bottom corner on the sender's side and is cut from a second drawing with the tail.
"""

import os

from PIL import Image, ImageDraw

import contacts
from drawing import SUPERSAMPLE, WHITE, downsample, erode, hex_rgb, save_gif
from pages import CRLF, control_rules, page

HEADER = '<div id="messageregion" name="messageregion">' + CRLF + "\t" + '<div id="msg0" name="msg0">'

SAMPLE = {
    "incoming": {"from": "Alex", "picture": "sample_them.gif", "message": "Hi! Are you coming to the meeting at three?"},
    "own": {"from": "Sam", "picture": "sample_me.gif", "message": "Yes, I will be there in five minutes."},
    "time": "10:42",
    "date": "14-05-2024",
    "font": "Arial",
}


class Bubble:
    def __init__(self, corner, inset, radius, border, border_color, fill, period=1, tail=True,
                 gloss=False, shadow=0):
        self.cw, self.ch = corner      # corner cell size in pixels
        self.inset = inset             # room beside the body for the tail
        self.radius = radius
        self.border = border
        self.border_color = border_color
        self.fill = fill               # "#rrggbb" or a pair of stripe colours
        self.period = period           # height of the repeating edge and middle pieces
        self.tail = tail
        self.gloss = gloss
        self.shadow = shadow

    @property
    def size(self):
        return (2 * self.cw + 1, 2 * self.ch + self.period)

    def fill_image(self, w, h):
        img = Image.new("RGBA", (w * SUPERSAMPLE, h * SUPERSAMPLE))
        d = ImageDraw.Draw(img)
        for row in range(h):
            if isinstance(self.fill, tuple):
                color = hex_rgb(self.fill[(row // 2) % 2])
            else:
                color = hex_rgb(self.fill)
            if self.gloss and 1 <= row < self.ch // 2:
                color = tuple(int(round(v + (255 - v) * 0.55)) for v in color)
            d.rectangle([0, row * SUPERSAMPLE, w * SUPERSAMPLE, (row + 1) * SUPERSAMPLE - 1], fill=color + (255,))
        return img

    def render(self, tail_side=None):
        w, h = self.size
        s = SUPERSAMPLE
        body = [self.inset * s, 0, (w - self.inset - self.shadow) * s - 1, (h - self.shadow) * s - 1]
        mask = Image.new("L", (w * s, h * s), 0)
        d = ImageDraw.Draw(mask)
        d.rounded_rectangle(body, radius=self.radius * s, fill=255)
        bottom = h - self.shadow
        if tail_side == "left":
            d.polygon([((self.inset + 0.5) * s, (bottom - self.ch + 1) * s), (0, bottom * s - 1),
                       ((self.inset + self.ch * 1.2) * s, bottom * s - 1)], fill=255)
        elif tail_side == "right":
            d.polygon([((w - self.inset - 0.5) * s, (bottom - self.ch + 1) * s), (w * s - 1, bottom * s - 1),
                       ((w - self.inset - self.ch * 1.2) * s, bottom * s - 1)], fill=255)
        out = Image.new("RGBA", mask.size, (0, 0, 0, 0))
        if self.shadow:
            shade = Image.new("L", mask.size, 0)
            shade.paste(mask, (self.shadow * s, self.shadow * s))
            out.paste((200, 200, 200, 255), (0, 0), shade)
        out.paste(hex_rgb(self.border_color) + (255,), (0, 0), mask)
        out.paste(self.fill_image(w, h), (0, 0), erode(mask, self.border))
        return downsample(out, w, h)

    def pieces(self, prefix=""):
        """Name -> picture for the nine pieces and the two tail corners."""
        w, h = self.size
        cw, ch, p = self.cw, self.ch, self.period
        plain = self.render()
        boxes = {
            "topleft": (0, 0, cw, ch), "top": (cw, 0, cw + 1, ch), "topright": (cw + 1, 0, w, ch),
            "left": (0, ch, cw, ch + p), "back": (cw, ch, cw + 1, ch + p), "right": (cw + 1, ch, w, ch + p),
            "bottomleft": (0, ch + p, cw, h), "bottom": (cw, ch + p, cw + 1, h), "bottomright": (cw + 1, ch + p, w, h),
        }
        out = {prefix + name: plain.crop(box) for name, box in boxes.items()}
        if self.tail:
            out[prefix + "bottomleftbubble"] = self.render("left").crop(boxes["bottomleft"])
            out[prefix + "bottomrightbubble"] = self.render("right").crop(boxes["bottomright"])
        return out


def corner_img(name, bubble):
    return (f'<img src="{name}.gif" width="{bubble.cw}" height="{bubble.ch}" alt=""'
            ' style="display: block;">')


def bubble_table(bubble, prefix, tail_side, content, table_attrs, middle_attrs):
    """A 3 by 3 table drawing one bubble around content."""
    cw, ch = bubble.cw, bubble.ch
    bl = "bottomleftbubble" if tail_side == "left" else "bottomleft"
    br = "bottomrightbubble" if tail_side == "right" else "bottomright"
    return [
        f'<table border="0" cellspacing="0" cellpadding="0"{table_attrs}>',
        "<tr>",
        f'<td width="{cw}" height="{ch}">{corner_img(prefix + "topleft", bubble)}</td>',
        f'<td height="{ch}" background="{prefix}top.gif"></td>',
        f'<td width="{cw}" height="{ch}">{corner_img(prefix + "topright", bubble)}</td>',
        "</tr>",
        "<tr>",
        f'<td width="{cw}" background="{prefix}left.gif"></td>',
        f"<td{middle_attrs}>{content}</td>",
        f'<td width="{cw}" background="{prefix}right.gif"></td>',
        "</tr>",
        "<tr>",
        f'<td width="{cw}" height="{ch}">{corner_img(prefix + bl, bubble)}</td>',
        f'<td height="{ch}" background="{prefix}bottom.gif"></td>',
        f'<td width="{cw}" height="{ch}">{corner_img(prefix + br, bubble)}</td>',
        "</tr>",
        "</table>",
    ]


PICTURE_CELL = '{image}<br><img src="spacer.gif" width="32" height="1" alt="">'
# The chosen font first; the page's own fonts stand in where it is not installed.
FONT_FAMILY = "font-family: {font}, Arial, Helvetica, sans-serif;"
FONT_STYLE = f' style="{FONT_FAMILY} font-size: x-small;"'


class Design:
    """A design whose templates follow one of the three layouts."""

    def __init__(self, resource, folder, layout, bubble=None, middle="", accent="#3d7fd0"):
        self.resource = resource
        self.accent = accent  # progress bar and focused button
        self.folder = folder
        self.layout = layout
        self.bubble = bubble
        self.middle = middle  # attributes of the bubble's middle cell (fill)

    def template(self, incoming):
        if self.layout == "oldstyle":
            return [f'<div{FONT_STYLE}><b><u>{{from}} &lt;{{time}}&gt;:</u></b>'
                    ' <span id="{message_id}">{message}</span></div>']
        if self.layout == "corporate":
            return self.corporate(incoming)
        return self.speech(incoming)

    def speech(self, incoming):
        side = "left" if incoming else "right"
        content = '<font size="1"><b>{time} - {date}</b></font><br><div id="{message_id}">{message}</div>'
        bubble = bubble_table(self.bubble, "", side, content, f' align="{side}"', self.middle + FONT_STYLE)
        picture = [f'<td width="32" valign="bottom">{PICTURE_CELL}</td>']
        text = [f'<td valign="bottom" align="{side}">', *bubble, "</td>"]
        cells = picture + text if incoming else text + picture
        return ['<table width="100%" border="0" cellspacing="0" cellpadding="2">', "<tr>", *cells, "</tr>", "</table>"]

    def corporate(self, incoming):
        prefix = "alt_" if incoming else ""
        color = "#000080" if incoming else "#008000"
        bubble = bubble_table(self.bubble["incoming" if incoming else "own"], prefix, None,
                              '<div id="{message_id}">{message}</div>',
                              ' width="100%"', self.middle.replace("{prefix}", prefix) + FONT_STYLE)
        return [
            '<table width="100%" border="0" cellspacing="0" cellpadding="2">',
            "<tr>",
            f'<td width="32" valign="top">{PICTURE_CELL}</td>',
            '<td valign="top">',
            '<table width="100%" border="0" cellspacing="0" cellpadding="0">',
            "<tr>",
            f'<td style="{FONT_FAMILY}"><font size="1" color="{color}"><b>{{from}}</b></font></td>',
            f'<td align="right" style="{FONT_FAMILY}"><font size="1" color="#C0C0C0">{{time}}</font></td>',
            "</tr>",
            "<tr>",
            '<td colspan="2">',
            *bubble,
            "</td>",
            "</tr>",
            "</table>",
            "</td>",
            "</tr>",
            "</table>",
        ]

    def preview(self):
        body = []
        for key, incoming in (("incoming", True), ("own", False)):
            sample = SAMPLE[key]
            text = CRLF.join(self.template(incoming))
            values = {
                "{from}": sample["from"],
                "{time}": SAMPLE["time"],
                "{date}": SAMPLE["date"],
                "{font}": SAMPLE["font"],
                "{image}": f'<img src="{sample["picture"]}" alt="{sample["from"]}">',
                "{message}": sample["message"],
                "{message_id}": "imsgid" + ("1" if incoming else "2"),
            }
            for placeholder, value in values.items():
                text = text.replace(placeholder, value)
            assert "{" not in text
            body += [text, "<br>"]
        return page(self.folder + " - Preview", body,
                    ' bgcolor="#FFFFFF" leftmargin="0" topmargin="0" rightmargin="0" bottommargin="0"'
                    ' style="margin: 0px;"', control_rules(self.accent))

    def write(self, folder):
        files = {
            "blank.html": page(self.folder, [], extra_rules=control_rules(self.accent)),
            "header.html": HEADER.encode("ascii"),
            "message_left.html": (CRLF.join(self.template(True)) + CRLF).encode("ascii"),
            "message_right.html": (CRLF.join(self.template(False)) + CRLF).encode("ascii"),
            "preview.html": self.preview(),
        }
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        if self.layout == "oldstyle":
            return
        pictures = {}
        if self.layout == "corporate":
            pictures.update(self.bubble["incoming"].pieces("alt_"))
            pictures.update(self.bubble["own"].pieces(""))
        else:
            pictures.update(self.bubble.pieces())
            if "back.gif" not in self.middle:
                del pictures["back"]
        for name, img in pictures.items():
            save_gif(img, os.path.join(folder, name + ".gif"))
        save_gif(Image.new("RGBA", (1, 1), (0, 0, 0, 0)), os.path.join(folder, "spacer.gif"))
        contacts.write_sample(os.path.join(folder, "sample_them.gif"), "blue", False)
        contacts.write_sample(os.path.join(folder, "sample_me.gif"), "green", True)


DESIGNS = [
    Design("AQUALINES", "Aqua Lines", "speech",
           Bubble((20, 20), inset=8, radius=12, border=1, border_color="#2f7fc0",
                  fill=("#eaf5fd", "#d6ebfa"), period=4, gloss=True),
           middle=' bgcolor="#e0f0fb" background="back.gif"', accent="#2f7fc0"),
    Design("CARTOON", "Cartoon", "speech",
           Bubble((19, 13), inset=7, radius=10, border=2, border_color="#222222", fill="#ffffff"),
           middle=' bgcolor="#ffffff"', accent="#e07b24"),
    Design("CORPORATE", "Corporate", "corporate",
           dict(
               incoming=Bubble((8, 8), inset=0, radius=5, border=1, border_color="#7d9cc8",
                               fill="#e8f0fa", tail=False, shadow=1),
               own=Bubble((8, 8), inset=0, radius=5, border=1, border_color="#86b377",
                          fill="#eef7ea", tail=False, shadow=1)),
           middle=' background="{prefix}back.gif"', accent="#4f7fbf"),
    Design("DEFAULT", "Default", "speech",
           Bubble((16, 9), inset=7, radius=8, border=1, border_color="#8e6bb5", fill="#d5bbeb"),
           middle=' bgcolor="#d5bbeb"', accent="#7e57b0"),
    Design("OLDSTYLE", "Old Style", "oldstyle", accent="#5f7f9f"),
]


def write(content_root):
    for design in DESIGNS:
        design.write(os.path.join(content_root, design.resource))
