# Writes the grey-transformation fixtures of this folder (pydicom 2.3.1 from Debian): a 64 x 64
# ramp of stored values 0..4095 (12 of 16 bits) with a CT rescale to -1024..3071 HU, and each
# file one way of showing it. Run by make.sh.
import os
import sys

import numpy as np
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import CTImageStorage, ExplicitVRLittleEndian

out = sys.argv[1]


def ramp(photometric="MONOCHROME2", rescale=True):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CTImageStorage
    meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.2.1143.20.1"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.SOPClassUID = CTImageStorage
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = "CT"
    ds.SeriesInstanceUID = "1.2.826.0.1.3680043.2.1143.20"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = photometric
    ds.Rows = 64
    ds.Columns = 64
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    if rescale:
        ds.RescaleIntercept = "-1024"
        ds.RescaleSlope = "1"
        ds.RescaleType = "HU"
    ds.PixelData = np.arange(4096, dtype="<u2").tobytes()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    return ds


def lut_item(first, bits, entries, explanation, packed8=False, descriptor_vr="US"):
    item = Dataset()
    item.add_new(0x00283002, descriptor_vr, [len(entries) & 0xFFFF, first, bits])
    if explanation is not None:
        item.LUTExplanation = explanation
    if packed8:
        data = bytes(entries)
        item.add_new(0x00283006, "OW", data + b"\0" * (len(data) % 2))
    else:
        item.add_new(0x00283006, "US", list(entries))
    return item


def save(ds, name):
    ds.save_as(os.path.join(out, name + ".dcm"), write_like_original=False)


ds = ramp()
ds.WindowCenter = ["40", "-600"]
ds.WindowWidth = ["400", "1500"]
ds.WindowCenterWidthExplanation = ["BRAIN", "LUNG"]
ds.VOILUTFunction = "SIGMOID"
save(ds, "ct_window_sigmoid")

ds = ramp()
ds.WindowCenter = ["40.5", "300"]
ds.WindowWidth = ["401", "1"]
save(ds, "ct_window_linear")

# A 12-bit gamma curve from -1024 HU (first mapped value stored as SS), and 8-bit entries
# packed two to a word.
gamma = [int(round(4095 * ((i / 2047) ** 0.5))) for i in range(2048)]
falling = [int(round(255 * (1 - i / 299))) for i in range(300)]
ds = ramp()
ds.VOILUTSequence = Sequence([
    lut_item(-1024, 12, gamma, "GAMMA", descriptor_vr="SS"),
    lut_item(-200, 8, falling, "FALLING", packed8=True, descriptor_vr="SS"),
])
save(ds, "ct_voi_lut")

# Stored values to modality values through a table instead of a rescale.
ds = ramp(rescale=False)
modality = lut_item(0, 16, [i // 2 for i in range(4096)], None)
modality.ModalityLUTType = "US"
ds.ModalityLUTSequence = Sequence([modality])
ds.WindowCenter = "1000"
ds.WindowWidth = "1000"
save(ds, "ot_modality_lut")

for photometric in ("MONOCHROME1", "MONOCHROME2"):
    ds = ramp(photometric)
    ds.WindowCenter = "40"
    ds.WindowWidth = "400"
    ds.PresentationLUTShape = "INVERSE"
    save(ds, "ct_%s_inverse" % photometric.lower())
