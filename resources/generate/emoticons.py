"""The emoticon folder: the list file, the picker template and the pictures."""

import os

from PIL import Image

import shapes
from drawing import Canvas, save_gif
from pages import CRLF, STYLE_BLOCK, DOCTYPE

SIZE = 19

# Pictures named in the list file, in the file's order, each with its codes in the
# order of their lines. A code that contains another code stands before it.
LISTED = [
    ("angel_smile.gif", shapes.angel_smile, ["(A)", "(a)"]),
    ("angel.gif", shapes.angel, ["(A>)", "(a>)"]),
    ("angry_smile.gif", shapes.angry_smile, [":-@", ":@"]),
    ("bat.gif", shapes.bat, [":-[", ":["]),
    ("beer_yum.gif", shapes.beer_yum, ["(b)", "(B)"]),
    ("broken_heart.gif", shapes.broken_heart, ["(U)", "(u)"]),
    ("bwahaha2.gif", shapes.bwahaha2, [":DDDD", ":dddd"]),
    ("bwahaha1.gif", shapes.bwahaha1, [":DDD", ":ddd"]),
    ("cake.gif", shapes.cake, ["(^)"]),
    ("camera.gif", shapes.camera, ["(P)", "(p)"]),
    ("clock.gif", shapes.clock, ["(O)", "(o)"]),
    ("coffee.gif", shapes.coffee, ["(C)", "(c)"]),
    ("confused_smile.gif", shapes.confused_smile, [":-S", ":S", ":s"]),
    ("cry_smile.gif", shapes.cry_smile, [":'("]),
    ("devil_smile.gif", shapes.devil_smile, ["(6)"]),
    ("embaressed_smile.gif", shapes.embaressed_smile, [":-$", ":$"]),
    ("envelope.gif", shapes.envelope, ["(E)", "(e)"]),
    ("heart.gif", shapes.heart, ["(L)", "(l)"]),
    ("kiss.gif", shapes.kiss, ["(K)", "(k)"]),
    ("lightbulb.gif", shapes.lightbulb, ["(I)", "(i)"]),
    ("martini_shaken.gif", shapes.martini_shaken, ["(d)", "(D)"]),
    ("moon.gif", shapes.moon, ["(S)", "(s)"]),
    ("musical_note.gif", shapes.musical_note, ["(8)"]),
    ("omg_smile.gif", shapes.omg_smile, [":-O", ":o", ":O"]),
    ("phone.gif", shapes.phone, ["(T)", "(t)"]),
    ("present.gif", shapes.present, ["(G)", "(g)"]),
    ("regular_smile.gif", shapes.regular_smile, [":-)", ":)"]),
    ("rose.gif", shapes.rose, ["(F)", "(f)"]),
    ("sad_smile.gif", shapes.sad_smile, [":-(", ":("]),
    ("shades_smile.gif", shapes.shades_smile, ["(H)", "(h)"]),
    ("star.gif", shapes.star, ["(*)"]),
    ("teeth_smile.gif", shapes.teeth_smile, [":-D", ":D", ":d"]),
    ("thumbs_down.gif", shapes.thumbs_up, ["(n)", "(N)"]),
    ("thumbs_up.gif", shapes.thumbs_up, ["(y)", "(Y)"]),
    ("tongue_smile.gif", shapes.tongue_smile, [":-P", ":p", ":P"]),
    ("whatchutalkingabout_smile.gif", shapes.whatchutalkingabout_smile, [":-|", ":|"]),
    ("wave.gif", shapes.wave, ["(wave)"]),
    ("wilted_rose.gif", shapes.wilted_rose, ["(W)", "(w)"]),
    ("wink_smile.gif", shapes.wink_smile, [";-)", ";)"]),
]

# Pictures reachable only by their picture code ("{name}").
UNLISTED = [
    ("smile.gif", shapes.smile_extra),
    ("sleepy_smile.gif", shapes.sleepy_smile),
    ("sick_smile.gif", shapes.sick_smile),
    ("sun.gif", shapes.sun),
    ("cloud.gif", shapes.cloud),
    ("rain.gif", shapes.rain),
    ("snowflake.gif", shapes.snowflake),
    ("umbrella.gif", shapes.umbrella),
    ("rainbow.gif", shapes.rainbow),
    ("pizza.gif", shapes.pizza),
    ("cat.gif", shapes.cat),
    ("dog.gif", shapes.dog),
]

FLIPPED = {"thumbs_down.gif"}


def render(draw_fn, flip=False):
    c = Canvas(SIZE, SIZE)
    draw_fn(c)
    img = c.result()
    return img.transpose(Image.Transpose.FLIP_TOP_BOTTOM) if flip else img


def list_file():
    lines = [f"{name}={code}" for name, _, codes in LISTED for code in codes]
    return (CRLF.join(lines) + CRLF).encode("ascii")


def picker_template():
    lines = [
        DOCTYPE,
        "<html>",
        "<head>",
        '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">',
        "<title>Emoticons</title>",
        *STYLE_BLOCK,
        "</head>",
        '<body bgcolor="#FFFFFF" leftmargin="0" topmargin="0" rightmargin="0" bottommargin="0"'
        ' marginwidth="0" marginheight="0" style="margin: 0px;">',
        '<table width="100%" border="0" cellspacing="0" cellpadding="2">',
        '<tr><td align="center"><br><font size="3"><b>To send an image, use the text below it,'
        " or click on the image</b></font><br><br></td></tr>",
        "</table>",
        '<table width="100%" border="0" cellspacing="4" cellpadding="4">',
        "<tr>",
        "{emotes}",
        "</tr>",
        "</table>",
        "</body>",
        "</html>",
    ]
    return (CRLF.join(lines) + CRLF).encode("ascii")


def write(folder):
    for name, fn, _ in LISTED:
        save_gif(render(fn, name in FLIPPED), os.path.join(folder, name))
    for name, fn in UNLISTED:
        save_gif(render(fn), os.path.join(folder, name))
    with open(os.path.join(folder, "emotes.ini"), "wb") as f:
        f.write(list_file())
    with open(os.path.join(folder, "preview.html"), "wb") as f:
        f.write(picker_template())
