# Seeds: an atlas text, a NUL byte, then a skeleton JSON file.
import json
from seed_files import write_seeds

atlas = """
parts.png
size: 64, 32
format: RGBA8888
filter: Linear, Linear
pma: true
body
  bounds: 0, 0, 32, 32
head
  bounds: 32, 0, 16, 16
  rotate: 90
"""
old_atlas = "\nparts.png\nsize: 64,32\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nbody\n  rotate: false\n  xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n"

skeleton = {
    "skeleton": {"hash": "h", "format": "4.1.20"},
    "bones": [{"name": "root"}, {"name": "body", "parent": "root", "y": 10, "transform": "noScale"},
              {"name": "head", "parent": "body", "y": 30, "rotation": 20, "inherit": "onlyTranslation"}],
    "slots": [{"name": "body", "bone": "body", "attachment": "body", "color": "ffffffc0"},
              {"name": "head", "bone": "head", "attachment": "head", "blend": "additive", "dark": "202020"},
              {"name": "mark", "bone": "head", "attachment": "hit"}],
    "skins": [{"name": "default", "attachments": {
        "body": {"body": {"width": 32, "height": 32},
                 "skin": {"type": "mesh", "path": "body", "uvs": [0, 0, 1, 0, 1, 1],
                          "triangles": [0, 1, 2],
                          "vertices": [1, 1, 0, 0, 1, 2, 1, 5, 0, 0.5, 2, 0, 0, 0.5, 1, 2, 0, 9, 1]}},
        "head": {"head": {"width": 16, "height": 16, "rotation": 10}},
        "mark": {"hit": {"type": "point", "x": 3}, "box": {"type": "boundingbox", "vertexCount": 3,
                                                           "vertices": [0, 0, 5, 0, 0, 5]}}}},
              {"name": "alt", "attachments": {"body": {"skin": {"type": "linkedmesh", "parent": "skin",
                                                                  "skin": "default", "path": "head"}}}}],
    "events": {"hit": {"int": 1, "string": "x"}},
    "animations": {
        "idle": {"bones": {"body": {"rotate": [{"time": 0, "value": 0, "curve": [0.3, 0, 0.6, 10]},
                                               {"time": 1, "value": 10}],
                                    "translate": [{"time": 0.5, "x": 3, "y": 2, "curve": "stepped"}],
                                    "scaley": [{"value": 1.2}], "shear": [{"time": 0.2, "x": 5}]}},
                 "slots": {"head": {"rgba": [{"color": "ff0000ff"}, {"time": 1, "color": "00ff00ff"}],
                                    "attachment": [{"time": 0.5, "name": None}],
                                    "rgba2": [{"light": "ffffffff", "dark": "000000"}]}},
                 "deform": {"default": {"body": {"skin": [{"time": 0}, {"time": 0.8, "offset": 2,
                                                                         "vertices": [1, 2, 3]}]}}},
                 "drawOrder": [{"time": 0.3, "offsets": [{"slot": "body", "offset": 1}]}, {"time": 0.6}],
                 "events": [{"time": 0.4, "name": "hit"}]},
        "attack": {"bones": {"head": {"scale": [{"x": 2, "y": 2}]}}, "ik": {"k": [{}]}},
    },
}
v42 = json.loads(json.dumps(skeleton))
v42["skeleton"]["format"] = "4.2.31"
v42["animations"]["idle"]["attachments"] = v42["animations"]["idle"].pop("deform")
v42["animations"]["idle"]["attachments"]["default"]["body"]["skin"] = {
    "deform": v42["animations"]["idle"]["attachments"]["default"]["body"]["skin"]}

def seed(a, s):
    return a.encode() + b'\0' + json.dumps(s).encode()

write_seeds({
    'v41': seed(atlas, skeleton),
    'v42': seed(atlas, v42),
    'old-atlas': seed(old_atlas, {"skeleton": {"format": "4.0.1"}, "bones": [{"name": "root"}],
                                  "slots": [{"name": "s", "bone": "root", "attachment": "body"}],
                                  "skins": [{"name": "default", "attachments": {"s": {"body": {}}}}]}),
    'cycle': seed(atlas, {"skeleton": {"format": "4.1.0"}, "bones": [{"name": "a", "parent": "b"},
                                                                   {"name": "b", "parent": "a"}]}),
})
