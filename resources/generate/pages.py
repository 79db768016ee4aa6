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


def page(title, body_lines, body_attrs=""):
    lines = [
        DOCTYPE,
        "<html>",
        "<head>",
        '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">',
        f"<title>{title}</title>",
        *STYLE_BLOCK,
        "</head>",
        f"<body{body_attrs}>",
        *body_lines,
        "</body>",
        "</html>",
    ]
    return (CRLF.join(lines) + CRLF).encode("ascii")
