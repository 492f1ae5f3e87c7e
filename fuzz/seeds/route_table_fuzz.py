# Seeds: route tables with good lines, bad flags, climbing names and duplicates.
import os, sys

from seed_files import write_seeds
seeds = {
    'good': b'prefab/ui/window|ui/window|0\r\nscenes/battle|scenes/battle|1\n',
    'bad': b'a|b|x\n../up|b|0\na|b|0\na|c|0\nx|y\n|b|0\n',
    'flags': b'r|b|+7\nq|b|-2147483648\ns|b|99999999999\n',
}
write_seeds(seeds)
