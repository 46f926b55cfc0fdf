#!/usr/bin/env python3
"""Writes a Quake 2 pack holding the named maps, each the smallest map a server runs: a floor
plane splitting a solid leaf from an empty one (two areas), one brush, one texinfo, the world
model and an entity string with a deathmatch spawn point. Made here, for the tests only.
    make_pack.py <pack> <map name>...
"""
import struct
import sys

LUMPS = 19


def bsp():
    entities = (b'{\n"classname" "worldspawn"\n}\n'
                b'{\n"classname" "info_player_deathmatch"\n"origin" "0 0 24"\n}\n\0')
    planes = struct.pack("<4fi", 0, 0, 1, 0, 2) + struct.pack("<4fi", 0, 0, -1, 0, 2)
    vertexes = b""
    visibility = b""
    # The floor's plane: in front the empty leaf 1, behind the solid leaf 0.
    nodes = struct.pack("<iii3h3hHH", 0, -2, -1, -1024, -1024, -1024, 1024, 1024, 1024, 0, 0)
    texinfo = struct.pack("<8fii32si", *([0.0] * 8), 0, 0, b"e1u1/floor1_3", -1)
    faces = b""
    lighting = b""
    leafs = (struct.pack("<ihh3h3hHHHH", 1, -1, 0, -1024, -1024, -1024, 1024, 1024, 0, 0, 0, 0, 1)
             + struct.pack("<ihh3h3hHHHH", 0, 0, 1, -1024, -1024, 0, 1024, 1024, 1024, 0, 0, 0, 0))
    leaffaces = b""
    leafbrushes = struct.pack("<H", 0)
    edges = b""
    surfedges = b""
    models = struct.pack("<9fiii", -1024, -1024, -1024, 1024, 1024, 1024, 0, 0, 0, 0, 0, 0)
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


def main():
    pack_path, names = sys.argv[1], sys.argv[2:]
    data = bsp()
    files = b""
    entries = b""
    for name in names:
        entries += f"maps/{name}.bsp".encode().ljust(56, b"\0") + struct.pack(
            "<ii", 12 + len(files), len(data))
        files += data
    with open(pack_path, "wb") as pack:
        pack.write(b"PACK" + struct.pack("<ii", 12 + len(files), len(entries)) + files + entries)


main()
