"""The contact pictures: 32 x 32 tiles with a subject drawn on them."""

import os

from PIL import Image, ImageChops

import shapes
from drawing import Canvas, downsample, save_gif, hex_rgb

SIZE = 32

TILES = {
    "blue": ("#7fb2ff", "#2f6fd6"),
    "green": ("#8fdc8a", "#3a9a3f"),
    "red": ("#ff8a80", "#d33a3a"),
    "orange": ("#ffc078", "#e8791e"),
    "purple": ("#c59bf0", "#7b3fc4"),
    "teal": ("#7fdcd2", "#1f9488"),
    "pink": ("#ffa8cf", "#d94a8c"),
    "grey": ("#c4c9cf", "#7a838c"),
    "sky": ("#d8efff", "#9ccff5"),
    "cream": ("#fff6dc", "#f2d9a0"),
    "mint": ("#e3f8e6", "#a9dfb1"),
    "lilac": ("#f1e6fb", "#cdb3ea"),
    "night": ("#40508a", "#161e3d"),
}

FULL = None
INSET = (12, 12, 88)


def person(long_hair=False):
    return lambda c: shapes.person(c, long_hair=long_hair)


# (file name, tile, subject, where the subject is drawn: the whole tile or a square inside it)
CONTACTS = [
    ("people.gif", "blue", shapes.people, FULL),
    ("unknownimage.gif", "grey", shapes.unknown, FULL),
    *[(f"person_{tile}.gif", tile, person(), FULL)
      for tile in ("blue", "green", "red", "orange", "purple", "teal", "pink", "grey")],
    *[(f"woman_{tile}.gif", tile, person(long_hair=True), FULL)
      for tile in ("blue", "green", "red", "purple")],
    ("smiley.gif", "sky", shapes.regular_smile, INSET),
    ("cool.gif", "sky", shapes.shades_smile, INSET),
    ("robot.gif", "lilac", shapes.robot, INSET),
    ("alien.gif", "night", shapes.alien, INSET),
    ("ghost.gif", "lilac", shapes.ghost, INSET),
    ("cat.gif", "cream", shapes.cat, INSET),
    ("dog.gif", "mint", shapes.dog, INSET),
    ("bear.gif", "mint", shapes.bear, INSET),
    ("panda.gif", "mint", shapes.panda, INSET),
    ("owl.gif", "night", shapes.owl, INSET),
    ("fish.gif", "sky", shapes.fish, INSET),
    ("bird.gif", "cream", shapes.bird, INSET),
    ("penguin.gif", "sky", shapes.penguin, INSET),
    ("frog.gif", "cream", shapes.frog, INSET),
    ("bunny.gif", "lilac", shapes.bunny, INSET),
    ("coffee.gif", "cream", shapes.coffee, INSET),
    ("guitar.gif", "sky", shapes.guitar, INSET),
    ("music.gif", "lilac", shapes.musical_note, INSET),
    ("soccer.gif", "mint", shapes.soccer, INSET),
    ("basketball.gif", "sky", shapes.basketball, INSET),
    ("star.gif", "night", shapes.star, INSET),
    ("heart.gif", "lilac", shapes.heart, INSET),
    ("flower.gif", "mint", shapes.flower, INSET),
    ("sun.gif", "sky", shapes.sun, INSET),
    ("moon.gif", "night", shapes.moon, INSET),
    ("cloud.gif", "sky", shapes.cloud, INSET),
    ("snowflake.gif", "night", shapes.snowflake, INSET),
    ("tree.gif", "sky", shapes.tree, INSET),
    ("mountain.gif", "sky", shapes.mountain, INSET),
    ("anchor.gif", "cream", shapes.anchor, INSET),
    ("rocket.gif", "night", shapes.rocket, INSET),
    ("car.gif", "cream", shapes.car, INSET),
    ("plane.gif", "sky", shapes.plane, INSET),
    ("computer.gif", "lilac", shapes.computer, INSET),
    ("book.gif", "cream", shapes.book, INSET),
    ("camera.gif", "mint", shapes.camera, INSET),
    ("headphones.gif", "cream", shapes.headphones, INSET),
    ("lightbulb.gif", "night", shapes.lightbulb, INSET),
    ("crown.gif", "lilac", shapes.crown, INSET),
    ("lightning.gif", "night", shapes.lightning, INSET),
    ("leaf.gif", "cream", shapes.leaf, INSET),
    ("planet.gif", "night", shapes.planet, INSET),
    ("gamepad.gif", "mint", shapes.gamepad, INSET),
    ("pizza.gif", "mint", shapes.pizza, INSET),
    ("cake.gif", "lilac", shapes.cake, INSET),
    ("key.gif", "sky", shapes.key, INSET),
    ("globe.gif", "cream", shapes.globe, INSET),
    ("house.gif", "sky", shapes.house, INSET),
    ("umbrella.gif", "cream", shapes.umbrella, INSET),
    ("clock.gif", "mint", shapes.clock, INSET),
]


def render(tile, subject, where):
    top, bottom = TILES[tile]
    back = Canvas(SIZE, SIZE)
    back.gradient_rect(0, 0, 100, 100, hex_rgb(top), hex_rgb(bottom), radius=18)
    front = Canvas(SIZE, SIZE)
    subject(front if where is FULL else front.box(*where))
    # The subject is clipped to the tile so nothing shows past its rounded corners.
    clipped = front.img.copy()
    clipped.putalpha(ImageChops.multiply(front.img.getchannel("A"), back.img.getchannel("A")))
    return downsample(Image.alpha_composite(back.img, clipped), SIZE, SIZE)


def write(folder):
    for name, tile, subject, where in CONTACTS:
        save_gif(render(tile, subject, where), os.path.join(folder, name))


def write_sample(path, tile, long_hair):
    save_gif(render(tile, person(long_hair), FULL), path)
