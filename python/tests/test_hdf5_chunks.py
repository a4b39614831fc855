"""The command line's HDF5 files as stored: the writer compresses its
chunks itself and reuses its buffers from one chunk to the next, so the
part of a last, partial chunk beyond the rows must hold the fill value
(zeros), not what the chunk before left there."""
import os
import subprocess
import tempfile
import unittest
import zlib

import numpy as np

CLI = os.path.join(os.environ["KAVRAMUON_BUILD_DIR"], "apps", "kavramuon")
CHUNK_ROWS = 1 << 16  # the writer's rows per chunk
FULL = 3  # full chunks first, so that the buffers have all been used before
ROWS = FULL * CHUNK_ROWS + 1000  # the short last chunk

try:
    import h5py
except ImportError:
    h5py = None


@unittest.skipIf(h5py is None, "h5py is not installed")
class PartialChunk(unittest.TestCase):
    def test_the_last_chunk_holds_zeros_beyond_its_rows(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "tracks.h5")
            # 1 cm of water: every muon survives with its own energy, so the
            # full chunks fill every buffer with non-zero values.
            subprocess.run([CLI, "propagate", "-q", "--medium", "water", "--energy", "10", "--distance", "0.01",
                            "-n", str(ROWS), "--seed", "3", "--threads", "2", "--format", "hdf5", "-o", path],
                           check=True, timeout=300)
            with h5py.File(path, "r") as f:
                columns = [f[name] for name in f if isinstance(f[name], h5py.Dataset)]
                self.assertTrue(columns)
                for column in columns:
                    with self.subTest(column=column.name):
                        self.assertEqual(column.shape[0], ROWS)
                        self.assertEqual(column.chunks[0], CHUNK_ROWS)
                        mask, raw = column.id.read_direct_chunk((FULL * CHUNK_ROWS,) + (0,) * (column.ndim - 1))
                        self.assertEqual(mask, 0)
                        per_row = int(np.prod(column.shape[1:], dtype=int))
                        size = column.dtype.itemsize
                        item = size * per_row
                        stored = np.frombuffer(zlib.decompress(raw), dtype=np.uint8)
                        self.assertEqual(len(stored), CHUNK_ROWS * item)
                        if column.shuffle:  # byte k of every value together, k = 0 .. size - 1
                            stored = stored.reshape(size, CHUNK_ROWS * per_row).T
                        stored = stored.tobytes()
                        tail = np.frombuffer(stored, dtype=np.uint8)[(ROWS - FULL * CHUNK_ROWS) * item:]
                        self.assertFalse(tail.any(), "bytes beyond the last row are not the fill value")
                        # The rows themselves read back as stored.
                        head = np.frombuffer(stored[:(ROWS - FULL * CHUNK_ROWS) * item], dtype=column.dtype)
                        np.testing.assert_array_equal(head.reshape(-1, *column.shape[1:]), column[FULL * CHUNK_ROWS:])


if __name__ == "__main__":
    unittest.main()
