#!/usr/bin/env python3
"""Prints, of the sources given, those that must compile alone in a unity build.

The socket headers (directly, or through libcurl's and the HTTP server's headers) declare the C
function ::bind, which may not meet the binding layer's namespace `bind` in one unit. A source
that includes one of them, itself or through the project's own headers, is listed.

Usage: scripts/unity_exclusions.py <include-root>[,<include-root>...] <source>...
"""
import os
import re
import sys

SOCKETS = re.compile(r'#\s*include\s*<(sys/socket|netinet/\w+|arpa/inet|netdb|curl/curl|httplib)\.h>')
LOCAL = re.compile(r'#\s*include\s*"([^"]+)"')


def main():
    roots, sources = sys.argv[1].split(","), sys.argv[2:]
    memo = {}

    def declares_bind(path):
        if path in memo:
            return memo[path]
        memo[path] = False  # include cycles end here
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return False
        found = bool(SOCKETS.search(text))
        if not found:
            here = os.path.dirname(path)
            for name in LOCAL.findall(text):
                for candidate in [os.path.join(r, name) for r in roots] + [os.path.join(here, name)]:
                    if os.path.exists(candidate) and declares_bind(os.path.normpath(candidate)):
                        found = True
                        break
                if found:
                    break
        memo[path] = found
        return found

    for src in sources:
        if declares_bind(os.path.normpath(src)):
            print(src)


if __name__ == "__main__":
    main()
