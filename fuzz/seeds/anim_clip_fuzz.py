# Seeds: byte 0 even for a clip, odd for a controller; then the JSON file.
import json
from seed_files import write_seeds
clip = {"length": 1, "wrap": "loop",
        "curves": [{"field": "position.x", "keys": [[0, 0], [0.5, 1, "hermite", 2, -1], [1, 0, "constant"]]},
                   {"path": "Label", "field": "color.a", "keys": [{"t": 0, "v": 1}, {"t": 1, "v": 0}]},
                   {"field": "alpha", "keys": [[0, 1]]}, {"field": "anchoredPosition.y", "keys": [[0, 0], [1, 5]]},
                   {"path": "Icon", "field": "material._Glow.r", "keys": [[0, 0], [1, 1]]},
                   {"path": "Label", "component": "engine.Text", "field": "fontSize", "keys": [[0, 10], [1, 20]]},
                   {"path": "Icon", "field": "active", "keys": [[0, 1], [0.5, 0]]}],
        "events": [{"t": 0.5, "function": "Nope", "args": [1, "x"]}]}
controller = {"defaultState": "B", "states": [{"name": "A", "clip": {"asset": "x"}, "speed": -2},
                                              {"name": "B", "length": 2, "loop": True}]}
write_seeds({
    'clip': b'\x00' + json.dumps(clip).encode(),
    'controller': b'\x01' + json.dumps(controller).encode(),
    'bad': b'\x00' + b'{"curves": [{"field": "scale.q", "keys": [[1, 0], [0, 1]]}]}',
})
