#!/usr/bin/env python3
"""Writes a Quake 2 pack holding the named maps, each the smallest map a server runs and a client
enters: a floor plane splitting a solid leaf from an empty one (two areas), one brush, one
texinfo, one square face of the floor seen from the empty leaf, the world model and an entity
string with a deathmatch spawn point. With --pics the pack also holds the two pictures the
client needs to start (pics/colormap.pcx, pics/conchars.pcx). Made here, for the tests only.
    make_pack.py [--pics] <pack> <map name>...
"""
import struct
import sys

LUMPS = 19


def bsp():
    entities = (b'{\n"classname" "worldspawn"\n}\n'
                b'{\n"classname" "info_player_deathmatch"\n"origin" "0 0 24"\n}\n\0')
    planes = struct.pack("<4fi", 0, 0, 1, 0, 2) + struct.pack("<4fi", 0, 0, -1, 0, 2)
    vertexes = b"".join(struct.pack("<3f", x, y, 0) for x, y in
                        ((-64, -64), (64, -64), (64, 64), (-64, 64)))
    visibility = b""
    # The floor's plane: in front the empty leaf 1, behind the solid leaf 0.
    nodes = struct.pack("<iii3h3hHH", 0, -2, -1, -1024, -1024, -1024, 1024, 1024, 1024, 0, 1)
    texinfo = struct.pack("<8fii32si", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, b"e1u1/floor1_3", -1)
    # The floor's face: four edges round the square, on plane 0, without a light map.
    faces = struct.pack("<HhihhBBBBi", 0, 0, 0, 4, 0, 0, 255, 255, 255, -1)
    lighting = b""
    leafs = (struct.pack("<ihh3h3hHHHH", 1, -1, 0, -1024, -1024, -1024, 1024, 1024, 0, 0, 0, 0, 1)
             + struct.pack("<ihh3h3hHHHH", 0, 0, 1, -1024, -1024, 0, 1024, 1024, 1024, 0, 1, 0, 0))
    leaffaces = struct.pack("<H", 0)
    leafbrushes = struct.pack("<H", 0)
    edges = struct.pack("<8H", 0, 0, 0, 1, 1, 2, 2, 3) + struct.pack("<2H", 3, 0)
    surfedges = struct.pack("<4i", 1, 2, 3, 4)
    models = struct.pack("<9fiii", -1024, -1024, -1024, 1024, 1024, 1024, 0, 0, 0, 0, 0, 1)
    brushes = struct.pack("<iii", 0, 1, 1)
    brushsides = struct.pack("<Hh", 0, 0)
    pop = b""
    areas = struct.pack("<ii", 0, 0) + struct.pack("<ii", 0, 0)
    areaportals = b""
    lumps = [entities, planes, vertexes, visibility, nodes, texinfo, faces, lighting, leafs,
             leaffaces, leafbrushes, edges, surfedges, models, brushes, brushsides, pop, areas,
             areaportals]
    offset = 8 + LUMPS * 8
    directory = b""
    body = b""
    for lump in lumps:
        directory += struct.pack("<ii", offset + len(body), len(lump))
        body += lump
        body += b"\0" * (-len(body) % 4)
    return b"IBSP" + struct.pack("<i", 38) + directory + body


def pcx(width, height):
    """An 8-bit picture of grey ramps with its 256-colour palette, run-length coded."""
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(48) + b"\0\1" + struct.pack("<HH", width, 1) + bytes(58)
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            value = (x + y) & 0xFF
            pixels += bytes([0xC1, value]) if value >= 0xC0 else bytes([value])
    return header + bytes(pixels) + b"\x0c" + bytes(c for c in range(256) for _ in range(3))


def main():
    arguments = sys.argv[1:]
    pics = arguments[0] == "--pics"
    if pics:
        arguments = arguments[1:]
    pack_path, names = arguments[0], arguments[1:]
    data = bsp()
    members = [(f"maps/{name}.bsp", data) for name in names]
    if pics:
        members += [("pics/colormap.pcx", pcx(256, 320)), ("pics/conchars.pcx", pcx(128, 128))]
    files = b""
    entries = b""
    for name, member in members:
        entries += name.encode().ljust(56, b"\0") + struct.pack("<ii", 12 + len(files), len(member))
        files += member
    with open(pack_path, "wb") as pack:
        pack.write(b"PACK" + struct.pack("<ii", 12 + len(files), len(entries)) + files + entries)


main()
