"""Figures of a medium's muon physics, drawn with matplotlib from the
module's own calculators and propagators.

    import kavramuon.plot as kp
    fig = kp.eloss("water")                        # a matplotlib Figure
    kp.survival("standard-rock", energies=[1e3, 1e4], output="rock.png")

eloss         energy loss per process and in total versus energy, with the
              published table of liquid water beside the model for water
final_energy  distribution of the final energy of a muon beam after a distance
survival      survival probability of muon beams versus distance
survival_energy  survival probability through one thickness versus start
              energy, with its binomial error
survival_map  survival probability over start energy and thickness, with
              contour lines at 0.1, 0.5 and 0.9 and the boundaries of layers

Muons underground (kavramuon.flux):
depth_intensity      vertical intensity against depth, with the fit of Mei
                     and Hime (2006) drawn for comparison and the ratio to it
spectrum_at_depth    energy spectrum of the muons at a depth
zenith_distribution  intensity against cos(zenith) at a depth
mountain_map         a mountain's slant depth over azimuth and zenith angle

Each function returns its Figure and writes a file only when given
output: PNG, PDF or SVG by its extension (.png, .pdf, .svg). From a shell:
python3 -m kavramuon.plot FIGURE [options] --output FILE.png, with FIGURE
eloss, final-energy, survival, survival-energy, survival-map,
depth-intensity, spectrum-at-depth, zenith-distribution or mountain-map
(see --help).
"""
from ._depth_intensity import depth_intensity
from ._eloss import eloss, eloss_data
from ._final_energy import final_energy
from ._mountain_map import mountain_map
from ._spectrum_at_depth import spectrum_at_depth
from ._survival import survival, survival_data
from ._survival_energy import survival_energy
from ._survival_map import survival_map
from ._zenith_distribution import zenith_distribution

# The shell's figure names.
FIGURES = {"eloss": eloss, "final-energy": final_energy, "survival": survival, "survival-energy": survival_energy,
           "survival-map": survival_map,
           "depth-intensity": depth_intensity, "spectrum-at-depth": spectrum_at_depth,
           "zenith-distribution": zenith_distribution, "mountain-map": mountain_map}

__all__ = ["eloss", "eloss_data", "final_energy", "survival", "survival_data", "survival_energy", "survival_map",
           "depth_intensity", "spectrum_at_depth", "zenith_distribution", "mountain_map", "FIGURES"]
