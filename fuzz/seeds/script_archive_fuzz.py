# Seeds: byte 0 odd for the archive's own bytes, even for NUL-separated entries (name, content).
import io, os, sys, zipfile
from seed_files import write_seeds
z = io.BytesIO()
with zipfile.ZipFile(z, 'w', zipfile.ZIP_DEFLATED) as a:
    a.writestr('lua/', b'')
    a.writestr('lua/main.lua', b'print("hi")\n' * 20)
    a.writestr('lua/ui/win.lua', b'return {}')
    a.writestr('../evil.lua', b'x')
seeds = {
    'zip': b'\x01' + z.getvalue(),
    'entries': b'\x00' + b'\0'.join([b'lua/a.lua', b'return 1', b'lua/b/', b'', b'../../up', b'x',
                                     b'lua\\win\\c.lua', b'c', b'/abs', b'y', b'lua/a.lua/d', b'z']),
}
write_seeds(seeds)
