"""Pieces of markup shared by the design pages and the emoticon picker template."""

CRLF = "\r\n"

DOCTYPE = '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">'

STYLE_BLOCK = [
    '<style type="text/css">',
    "<!--",
    "TD { font: x-small Arial, Helvetica, sans-serif; }",
    "PRE { font: x-small Arial, Helvetica, sans-serif; margin-bottom: 0px; }",
    "-->",
    "</style>",
]


# Rules after the two above (the program sets the message font in the first two rules
# of the page's style sheet): the push buttons of file offers and questions, and the
# progress bar of a file transfer, which the program writes as a table with a black
# frame and a red cell. They are drawn here as a desktop program draws them today: a
# rounded button in the desktop's sans-serif face, and a slim rounded bar in the
# design's colour on a light track.
def control_rules(accent):
    bar = 'TABLE[bordercolor="#000000"]'
    return [
        'INPUT { font: 12px "DejaVu Sans", "Noto Sans", "Segoe UI", Arial, Helvetica, sans-serif;'
        " color: #1f2328; background: #f6f7f9; border: 1px solid #b6bcc4; border-radius: 4px;"
        " padding: 3px 14px; margin: 4px 2px; }",
        "INPUT:hover { background: #eceff3; border-color: #8c95a1; }",
        f"INPUT:focus {{ outline: none; border-color: {accent}; }}",
        "INPUT[disabled] { color: #9aa0a6; background: #f2f3f5; border-color: #d5d8dc; }",
        f"{bar} {{ height: 10px; margin: 4px 0px; border: 1px solid #c4c9cf; border-radius: 5px;"
        " background: #e9ecef; overflow: hidden; }",
        f"{bar} TD {{ border: 0px; padding: 0px; }}",
        f'{bar} TD[bgcolor="#FF0000"] {{ background: {accent}; border-radius: 4px; }}',
    ]


def page(title, body_lines, body_attrs="", extra_rules=()):
    style = STYLE_BLOCK[:-2] + list(extra_rules) + STYLE_BLOCK[-2:]
    lines = [
        DOCTYPE,
        "<html>",
        "<head>",
        '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">',
        f"<title>{title}</title>",
        *style,
        "</head>",
        f"<body{body_attrs}>",
        *body_lines,
        "</body>",
        "</html>",
    ]
    return (CRLF.join(lines) + CRLF).encode("ascii")
