# Seeds: settings files, good and bad.
import os, sys

from seed_files import write_seeds
seeds = {
    'good': b'{"update_server_host": "cdn.example:443", "update_server_scheme": "https", '
            b'"update_public_key": "' + b'0a' * 32 + b'", "analytics_client_id": "KMDEV0000000000001"}',
    'unknown': b'{"nope": 1}',
    'type': b'{"update_server_host": 5}',
    'broken': b'{"update_server_host": "x"',
    'array': b'[1, 2, {"a": null}]',
}
write_seeds(seeds)
