# Seeds: byte 0 odd for a scene, even for a template; then the JSON file.
import json, os, sys
from seed_files import write_seeds
obj = {"name": "Window", "active": True, "position": [1, 2, 0], "rotation": [0, 0, 90], "scale": [1, 1, 1],
       "components": [{"type": "engine.RectTransform", "fields": {"sizeDelta": {"x": 100, "y": 50}}},
                      {"type": "engine.Image", "enabled": False, "fields": {"color": {"r": 1, "g": 0, "b": 0, "a": 1},
                                                                           "sprite": {"asset": "ui/x", "kind": "sprite"}}},
                      {"type": "engine.Button", "fields": {"targetGraphic": {"ref": "Window", "component": "engine.Image"}}},
                      {"type": "engine.Text", "fields": {"text": "hello", "fontSize": 20}},
                      {"type": "engine.VerticalLayoutGroup", "fields": {"spacing": 4}}],
       "children": [{"name": "Label", "components": [{"type": "engine.Text"}, {"type": "engine.LayoutElement"}]},
                    {"name": "Icon", "components": [{"type": "engine.RawImage"}, {"type": "engine.Mask"}]}]}
scene = {"scene": "Battle", "objects": [obj, {"name": "Cam", "components": [{"type": "engine.Canvas"},
                                                                                {"type": "engine.CanvasScaler"}]}]}
seeds = {
    'template': b'\x00' + json.dumps(obj).encode(),
    'scene': b'\x01' + json.dumps(scene).encode(),
    'bad': b'\x01' + b'{"scene": 5, "objects": [{"components": [{"type": 5}]}]}',
}
write_seeds(seeds)
