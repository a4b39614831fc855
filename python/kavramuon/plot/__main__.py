"""python3 -m kavramuon.plot FIGURE [options] --output FILE.png"""
import sys

from ._shell import main

sys.exit(main())
