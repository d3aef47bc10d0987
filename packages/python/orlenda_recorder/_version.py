# The packaging step writes the project's version here; a source checkout has none.
__version__ = "0.0.0+source"
