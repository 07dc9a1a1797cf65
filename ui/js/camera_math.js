// The camera tools' math, shared by the page (its previews) and the host script (what it
// writes), so both give the same curves. Plain ECMAScript 3: the host runs nothing newer.
// Pure functions over arrays of numbers; nothing here touches the page or the project.
(function (root) {
  var M = {};

  // Easing of a move's progress u in [0, 1]. Each is the curve the host draws between two
  // keys eased as M.easeSlopes says, so an eased straight move is two keys.
  M.ease = function (kind, u) {
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    if (kind === 'easeIn') return u * u;
    if (kind === 'easeOut') return 1 - (1 - u) * (1 - u);
    if (kind === 'easeInOut') return u * u * (3 - 2 * u);
    return u;
  };
  // The slopes of each easing where the move leaves and arrives (in units of its mean
  // speed). A key's temporal ease with that speed and a third of the move's time as influence
  // on both ends draws M.ease exactly: the cubic's time handles sit at a third and two thirds.
  M.easeSlopes = { linear: [1, 1], easeIn: [0, 2], easeOut: [2, 0], easeInOut: [0, 0] };
  M.easeInfluence = 100 / 3;
  M.easings = ['linear', 'easeIn', 'easeOut', 'easeInOut'];

  // Angles in degrees made continuous: a step of more than 180 degrees between neighbours
  // is taken as the short way round (359 then 1 becomes 359 then 361). The whole turns are
  // counted, not stepped through, so an absurd angle (1e30) costs no more than any other.
  M.unwrapDegrees = function (angles) {
    var out = [], offset = 0, i, step, turns;
    for (i = 0; i < angles.length; i++) {
      if (i > 0) {
        step = angles[i] + offset - out[i - 1];
        if (step > 180) {
          turns = Math.ceil((step - 180) / 360);
          offset -= 360 * turns;
        } else if (step < -180) {
          turns = Math.ceil((-180 - step) / 360);
          offset += 360 * turns;
        }
      }
      out.push(angles[i] + offset);
    }
    return out;
  };

  // The smoothing width in frames for a strength in [0, 1]: 0 leaves the take alone, 1
  // removes everything faster than about one cycle per second at 30 fps.
  M.sigmaFrames = function (strength) {
    return strength <= 0 ? 0 : 0.5 + 5.5 * Math.min(1, strength);
  };

  // A zero-phase low-pass of one channel: a Gaussian of "sigma" frames, symmetric, so the
  // take is not delayed; the ends mirror the take and are then pinned to their own values.
  // A sample, continued past the ends by turning the take about its end point: a take that
  // moves steadily keeps moving, so smoothing leaves a straight line straight.
  function beyondEnds(values, j) {
    var n = values.length;
    if (j < 0) return 2 * values[0] - values[Math.min(-j, n - 1)];
    if (j >= n) return 2 * values[n - 1] - values[Math.max(2 * (n - 1) - j, 0)];
    return values[j];
  }

  M.smooth = function (values, sigma) {
    var n = values.length, out = [], i, k, sum, weight, w, radius, kernel = [];
    if (n < 3 || !(sigma > 0)) return values.slice(0);
    radius = Math.ceil(3 * sigma);
    for (k = -radius; k <= radius; k++) kernel.push(Math.exp(-(k * k) / (2 * sigma * sigma)));
    for (i = 0; i < n; i++) {
      sum = 0;
      weight = 0;
      for (k = -radius; k <= radius; k++) {
        w = kernel[k + radius];
        sum += w * beyondEnds(values, i + k);
        weight += w;
      }
      out.push(sum / weight);
    }
    // The ends keep their values; the correction fades out over the kernel's reach, so the
    // rest of the take keeps the smoothed curve.
    var first = values[0] - out[0], last = values[n - 1] - out[n - 1];
    var reach = Math.max(1, Math.min(radius, n - 1));
    for (i = 0; i < n; i++)
      out[i] += first * Math.max(0, 1 - i / reach) + last * Math.max(0, 1 - (n - 1 - i) / reach);
    return out;
  };

  // The value of channel c at sample i when keys at samples a and b hold it and the host
  // goes from one to the other: a straight line, except that the three angles of a camera's
  // channels (x, y, z, then the angles, then a point of interest's x, y, z if it looks at
  // one) turn as one rotation, as the host turns an Orientation (M.orientationBetween).
  function keyedAt(channels, a, b, i) {
    var u = (i - a) / (b - a), out = [], c, turned = null;
    for (c = 0; c < channels.length; c++) {
      if (channels.length >= 6 && c >= 3 && c < 6) {
        if (!turned)
          turned = M.orientationBetween([channels[3][a], channels[4][a], channels[5][a]],
                                        [channels[3][b], channels[4][b], channels[5][b]], u);
        out.push(turned[c - 3]);
      } else {
        out.push(channels[c][a] + (channels[c][b] - channels[c][a]) * u);
      }
    }
    return out;
  }

  // Which samples to keep as keys so that the host's curve between them (keyedAt) stays within
  // "tolerance" of every sample, in every channel (channels: arrays of equal length).
  // Answers the kept indices, first and last always among them.
  M.reduceKeys = function (channels, tolerance) {
    var n = channels.length ? channels[0].length : 0, keep = [], stack = [], i;
    if (n === 0) return [];
    for (i = 0; i < n; i++) keep.push(false);
    keep[0] = true;
    keep[n - 1] = true;
    stack.push([0, n - 1]);
    while (stack.length) {
      var span = stack.pop(), a = span[0], b = span[1], worst = -1, worstError = tolerance;
      for (i = a + 1; i < b; i++) {
        var line = keyedAt(channels, a, b, i), c, error = 0;
        for (c = 0; c < channels.length; c++) error = Math.max(error, Math.abs(channels[c][i] - line[c]));
        if (error > worstError) { worstError = error; worst = i; }
      }
      if (worst >= 0) {
        keep[worst] = true;
        stack.push([a, worst]);
        stack.push([worst, b]);
      }
    }
    var kept = [];
    for (i = 0; i < n; i++) if (keep[i]) kept.push(i);
    return kept;
  };

  // The curve keys at the "kept" samples of "channels" draw as the host goes from key to key
  // (keyedAt): every sample, for each channel.
  M.keyedCurve = function (channels, kept) {
    var out = [], c, k, i, at;
    for (c = 0; c < channels.length; c++) out.push(channels[c].slice(0));
    for (k = 0; k + 1 < kept.length; k++)
      for (i = kept[k] + 1; i < kept[k + 1]; i++) {
        at = keyedAt(channels, kept[k], kept[k + 1], i);
        for (c = 0; c < channels.length; c++) out[c][i] = at[c];
      }
    return out;
  };

  // The stabilizer on a take sampled on every frame: six channels (x, y, z, then the three
  // angles, made continuous first so a pan through 180 degrees is not a jump), and three more
  // for a point of interest the camera looks at, each smoothed;
  // with "reduce", the frames that keep straight lines within "tolerance" of the smoothed
  // curves, else every frame. Answers the curves the host will draw through the kept keys
  // ("channels", linear from key to key as the host script sets them) and the smoothed ones
  // they follow. The host writes this and the page previews it.
  M.stabilize = function (channels, strength, tolerance, reduce) {
    var sigma = M.sigmaFrames(strength), out = [], kept = [], c, i;
    for (c = 0; c < channels.length; c++)
      out.push(M.smooth(c >= 3 && c < 6 ? M.unwrapDegrees(channels[c]) : channels[c], sigma));
    if (reduce) {
      kept = M.reduceKeys(out, tolerance);
    } else {
      for (i = 0; out.length && i < out[0].length; i++) kept.push(i);
    }
    return { channels: M.keyedCurve(out, kept), smoothed: out, kept: kept };
  };

  // --- camera geometry: degrees, the host's axes (x right, y down, z into the picture) ---

  function rad(d) { return d * Math.PI / 180; }

  // The camera's own axes for an orientation [x, y, z] in degrees: right, down and forward
  // as unit vectors in composition space. The host applies auto-orientation, then
  // Orientation, then the X, Y and Z Rotations (SDK guide, AEGP Details, "Transforms: What
  // Happens First?"); it does not say how Orientation's own angles combine, so they go as the
  // Rotations do, X then Y then Z: the columns of Rx * Ry * Rz (a vector turned about z
  // first). hostsim's renderer uses the same matrix (orientationAxes), and a test holds the
  // two together.
  M.axes = function (o) {
    var cx = Math.cos(rad(o[0])), sx = Math.sin(rad(o[0]));
    var cy = Math.cos(rad(o[1])), sy = Math.sin(rad(o[1]));
    var cz = Math.cos(rad(o[2])), sz = Math.sin(rad(o[2]));
    var right = [cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz];
    var down = [-cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz];
    var forward = [sy, -sx * cy, cx * cy];
    return { right: right, down: down, forward: forward };
  };

  // The straight-line distance between two points.
  M.distance = function (a, b) {
    var x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
    return Math.sqrt(x * x + y * y + z * z);
  };
  function add(a, b, s) { return [a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s]; }

  // The angle equal to "angle" (degrees) nearest to "near": no jump of a whole turn.
  function nearest(angle, near) {
    var d = (angle - near) % 360;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return near + d;
  }

  // The orientation of a camera at orientation "o" turned by "angle" degrees about the unit
  // "axis" (in composition space), as Orientation angles near "o": the camera turns about
  // that axis whatever its tilt and pan, not about the composition's own axes.
  M.turnOrientation = function (o, axis, angle) {
    var ax = turnedAxes(M.axes(o), axis, angle);
    return anglesOf(ax.right, ax.down, ax.forward, o);
  };

  // A camera's axes turned by "angle" degrees about the unit "axis" through the origin.
  function turnedAxes(ax, axis, angle) {
    var zero = [0, 0, 0];
    return { right: M.rotateAround(ax.right, zero, axis, angle),
             down: M.rotateAround(ax.down, zero, axis, angle),
             forward: M.rotateAround(ax.forward, zero, axis, angle) };
  }

  // Orientation angles for a camera's axes (the columns of Rx * Ry * Rz, see M.axes: forward[0]
  // is sin y), each the angle nearest to "near"'s.
  function anglesOf(right, down, forward, near) {
    var y = Math.asin(Math.max(-1, Math.min(1, forward[0]))) * 180 / Math.PI, x, z;
    if (Math.sqrt(forward[1] * forward[1] + forward[2] * forward[2]) > 1e-9) {
      x = Math.atan2(-forward[1], forward[2]) * 180 / Math.PI;
      z = Math.atan2(-down[0], right[0]) * 180 / Math.PI;
    } else {  // looking straight along x: only x + z is defined; z keeps its value
      z = near[2];
      x = Math.atan2(down[2], down[1]) * 180 / Math.PI - z;
    }
    return [nearest(x, near[0]), nearest(y, near[1]), nearest(z, near[2])];
  }

  // The orientation a share u (0 to 1) of the way from "a" to "b" as the host turns an
  // Orientation between two keys: as one rotation, the shortest way, about a fixed axis; the
  // angles nearest the straight line between the keys' own.
  M.orientationBetween = function (a, b, u) {
    var straight = [a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u, a[2] + (b[2] - a[2]) * u];
    var A = M.axes(a), B = M.axes(b), ca = [A.right, A.down, A.forward], cb = [B.right, B.down, B.forward];
    var r = [[0, 0, 0], [0, 0, 0], [0, 0, 0]], i, j, k;
    // The turn from a to b, in composition space: Rb * Ra^T.
    for (i = 0; i < 3; i++)
      for (j = 0; j < 3; j++)
        for (k = 0; k < 3; k++) r[i][j] += cb[k][i] * ca[k][j];
    var cosine = Math.max(-1, Math.min(1, (r[0][0] + r[1][1] + r[2][2] - 1) / 2));
    var angle = Math.acos(cosine), axis = [r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]];
    var length = Math.sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (angle < 1e-9 || length < 1e-12) return straight;
    axis = [axis[0] / length, axis[1] / length, axis[2] / length];
    var at = turnedAxes(A, axis, angle * u * 180 / Math.PI);
    var one = anglesOf(at.right, at.down, at.forward, straight);
    // The same rotation as (x + 180, 180 - y, z + 180): the set nearer the straight line.
    var other = [nearest(one[0] + 180, straight[0]), nearest(180 - one[1], straight[1]),
                 nearest(one[2] + 180, straight[2])];
    var away = function (o) {
      return Math.abs(o[0] - straight[0]) + Math.abs(o[1] - straight[1]) + Math.abs(o[2] - straight[2]);
    };
    return away(other) < away(one) ? other : one;
  };

  // Turns point p around "pivot" by "angle" degrees about the unit "axis" (Rodrigues).
  M.rotateAround = function (p, pivot, axis, angle) {
    var v = [p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]];
    var c = Math.cos(rad(angle)), s = Math.sin(rad(angle));
    var d = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    var cross = [axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                 axis[0] * v[1] - axis[1] * v[0]];
    return [pivot[0] + v[0] * c + cross[0] * s + axis[0] * d * (1 - c),
            pivot[1] + v[1] * c + cross[1] * s + axis[1] * d * (1 - c),
            pivot[2] + v[2] * c + cross[2] * s + axis[2] * d * (1 - c)];
  };

  // Every camera move, as the page offers it and the host script knows it: its name, its
  // unit and usual amount; "pivot": it turns round a point ahead (an arc); "tilt": it also
  // tilts; "turns": it changes the orientation; "placed": it moves the position.
  M.moves = [
    { id: 'dollyIn', label: 'Dolly in', unit: 'px', amount: 400, placed: true },
    { id: 'dollyOut', label: 'Dolly out', unit: 'px', amount: 400, placed: true },
    { id: 'truckLeft', label: 'Truck left', unit: 'px', amount: 300, placed: true },
    { id: 'truckRight', label: 'Truck right', unit: 'px', amount: 300, placed: true },
    { id: 'pedestalUp', label: 'Pedestal up', unit: 'px', amount: 200, placed: true },
    { id: 'pedestalDown', label: 'Pedestal down', unit: 'px', amount: 200, placed: true },
    { id: 'orbitLeft', label: 'Orbit left', unit: '\u00b0', amount: 45, pivot: true, turns: true,
      placed: true },
    { id: 'orbitRight', label: 'Orbit right', unit: '\u00b0', amount: 45, pivot: true, turns: true,
      placed: true },
    { id: 'craneUp', label: 'Crane up', unit: '\u00b0', amount: 20, pivot: true, turns: true,
      placed: true },
    { id: 'craneDown', label: 'Crane down', unit: '\u00b0', amount: 20, pivot: true, turns: true,
      placed: true },
    { id: 'pushInTilt', label: 'Push in and tilt', unit: 'px', amount: 300, tilt: true, turns: true,
      placed: true },
    { id: 'roll', label: 'Roll', unit: '\u00b0', amount: 15, turns: true }
  ];

  // The move of that name, or null.
  M.moveNamed = function (id) {
    for (var i = 0; i < M.moves.length; i++) if (M.moves[i].id === id) return M.moves[i];
    return null;
  };

  // Whether a move must be written frame by frame: arcs, a turn with an easing (how the host
  // eases an Orientation turning as one rotation is not documented), and a turn of half a turn
  // or more (the host turns an Orientation from key to key the shortest way, so two keys a
  // whole turn apart would not turn at all). A straight move is two keys, eased or not.
  M.sampledPerFrame = function (move, easing, amount, tilt) {
    var named = M.moveNamed(move);
    var halfTurn = (move === 'roll' && Math.abs(amount) >= 180) ||
                   (move === 'pushInTilt' && Math.abs(tilt) >= 180);
    return !!(named && (named.pivot || (named.turns && easing !== 'linear'))) || halfTurn;
  };

  // The axes the host's look-at gives a camera at "from" looking at "target": it turns about
  // the vertical, then tilts, never rolls (hostsim's renderer turns it the same way).
  M.lookAtAxes = function (from, target) {
    var d = [target[0] - from[0], target[1] - from[1], target[2] - from[2]];
    var length = Math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length === 0) return M.axes([0, 0, 0]);
    var f1 = Math.max(-1, Math.min(1, d[1] / length)), yaw = Math.atan2(d[0], d[2]);
    var cy = Math.cos(yaw), sy = Math.sin(yaw), s = -f1, c = Math.sqrt(1 - f1 * f1);
    return { right: [cy, 0, -sy], down: [sy * s, c, cy * s], forward: [sy * c, -s, cy * c] };
  };

  // A vector given in the frame "of" (its right, down and forward axes), in composition space.
  function inFrame(of, v) {
    return [v[0] * of.right[0] + v[1] * of.down[0] + v[2] * of.forward[0],
            v[0] * of.right[1] + v[1] * of.down[1] + v[2] * of.forward[1],
            v[0] * of.right[2] + v[1] * of.down[2] + v[2] * of.forward[2]];
  }
  function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

  // A camera's own axes in the composition. The host turns it toward its point of interest
  // first ("poi", when it orients toward one), then by its Orientation.
  M.cameraAxes = function (position, orientation, poi) {
    var ax = M.axes(orientation);
    if (!poi) return ax;
    var look = M.lookAtAxes(position, poi);
    return { right: inFrame(look, ax.right), down: inFrame(look, ax.down),
             forward: inFrame(look, ax.forward) };
  };

  // The Orientation that gives a camera at "position" looking at "poi" the axes "ax": what
  // remains after the look-at, as angles near "near".
  function orientationFor(position, poi, ax, near) {
    var look = M.lookAtAxes(position, poi);
    var local = function (v) { return [dot(look.right, v), dot(look.down, v), dot(look.forward, v)]; };
    return anglesOf(local(ax.right), local(ax.down), local(ax.forward), near);
  }

  // A move as a rigid motion of a camera that looks at its point of interest, its axes "ax"
  // (M.cameraAxes): the camera and the point move together (a translation, then a turn by
  // "angle" about "axis" through "pivot"), so it keeps looking where it looked, in its own
  // frame; its Orientation takes what the look-at does not.
  function moveLooking(ax, position, orientation, poi, shift, pivot, axis, angle) {
    var p = add(position, shift, 1), q = add(poi, shift, 1);
    if (axis && angle) {
      p = M.rotateAround(p, pivot, axis, angle);
      q = M.rotateAround(q, pivot, axis, angle);
      ax = turnedAxes(ax, axis, angle);
    }
    return { position: p, orientation: orientationFor(p, q, ax, orientation), pointOfInterest: q };
  }

  // The camera at progress u (eased already) of a move from "position" and "orientation".
  // amount: pixels for straight moves, degrees for orbit, crane and roll; distance: how far
  // in front of the camera an orbit or crane turns; tilt: degrees a push-in tilts by. "poi":
  // the point of interest of a camera that orients toward it (else absent): the move is made
  // in the camera's real frame and answers the point's new place too.
  M.moveAt = function (move, u, position, orientation, amount, distance, tilt, poi) {
    if (poi) return M.moveLookingAt(move, u, position, orientation, amount, distance, tilt, poi);
    var ax = M.axes(orientation), p = position.slice(0), o = orientation.slice(0), pivot;
    var up = [-ax.down[0], -ax.down[1], -ax.down[2]];
    if (move === 'dollyIn' || move === 'dollyOut') {
      p = add(position, ax.forward, (move === 'dollyIn' ? 1 : -1) * amount * u);
    } else if (move === 'truckLeft' || move === 'truckRight') {
      p = add(position, ax.right, (move === 'truckRight' ? 1 : -1) * amount * u);
    } else if (move === 'pedestalUp' || move === 'pedestalDown') {
      p = add(position, up, (move === 'pedestalUp' ? 1 : -1) * amount * u);
    } else if (move === 'orbitLeft' || move === 'orbitRight') {
      // Round the point "distance" ahead, about the camera's vertical axis, still facing it.
      var turn = (move === 'orbitLeft' ? 1 : -1) * amount * u;
      pivot = add(position, ax.forward, distance);
      p = M.rotateAround(position, pivot, ax.down, turn);
      o = M.turnOrientation(orientation, ax.down, turn);
    } else if (move === 'craneUp' || move === 'craneDown') {
      // Over the point "distance" ahead, about the camera's right axis: up is towards -y,
      // and the camera tilts down (negative x rotation) to keep facing the point.
      var rise = (move === 'craneUp' ? 1 : -1) * amount * u;
      pivot = add(position, ax.forward, distance);
      p = M.rotateAround(position, pivot, ax.right, -rise);
      o = M.turnOrientation(orientation, ax.right, -rise);
    } else if (move === 'pushInTilt') {
      p = add(position, ax.forward, amount * u);
      o = M.turnOrientation(orientation, ax.right, tilt * u);
    } else if (move === 'roll') {
      o[2] = orientation[2] + amount * u;
    }
    return { position: p, orientation: o };
  };

  // moveAt for a camera that orients toward its point of interest "poi": the same moves in
  // the camera's real frame, the point carried along.
  M.moveLookingAt = function (move, u, position, orientation, amount, distance, tilt, poi) {
    var ax = M.cameraAxes(position, orientation, poi), none = [0, 0, 0], sign, pivot;
    var moved = function (shift, turnPivot, axis, angle) {
      return moveLooking(ax, position, orientation, poi, shift, turnPivot, axis, angle);
    };
    if (move === 'dollyIn' || move === 'dollyOut') {
      sign = move === 'dollyIn' ? 1 : -1;
      return moved(add(none, ax.forward, sign * amount * u));
    }
    if (move === 'truckLeft' || move === 'truckRight') {
      sign = move === 'truckRight' ? 1 : -1;
      return moved(add(none, ax.right, sign * amount * u));
    }
    if (move === 'pedestalUp' || move === 'pedestalDown') {
      sign = move === 'pedestalUp' ? -1 : 1;  // up is against the camera's down
      return moved(add(none, ax.down, sign * amount * u));
    }
    pivot = add(position, ax.forward, distance);
    if (move === 'orbitLeft' || move === 'orbitRight')
      return moved(none, pivot, ax.down, (move === 'orbitLeft' ? 1 : -1) * amount * u);
    if (move === 'craneUp' || move === 'craneDown')
      return moved(none, pivot, ax.right, -(move === 'craneUp' ? 1 : -1) * amount * u);
    var shift = add(none, ax.forward, amount * u);
    if (move === 'pushInTilt')
      return moved(shift, add(position, shift, 1), ax.right, tilt * u);
    if (move === 'roll')
      return moved(none, position, ax.forward, amount * u);
    return { position: position.slice(0), orientation: orientation.slice(0), pointOfInterest: poi.slice(0) };
  };

  root.LmvCameraMath = M;
  if (typeof module !== 'undefined' && module.exports) module.exports = M;
})(typeof window !== 'undefined' ? window : this);
