// Drawing for the camera tools: a move's diagram, the path's top and side views, and the
// stabilizer's before/after curves. Canvas only (no markup from data); each drawing fits
// the canvas's size on screen, so the views follow the panel's width.
(function (root) {
  'use strict';
  const P = root.LmvPage;
  const colours = {
    grid: '#3a3a3a', faint: '#6f6f6f', line: '#2d8ceb', accent: '#e8a33c', text: '#b4b4b4',
    key: '#ebebeb'
  };

  // The canvas ready to draw at its displayed size (sharp on high-density screens).
  function prepare(canvas) {
    const ratio = root.devicePixelRatio || 1;
    const width = Math.max(1, canvas.clientWidth), height = Math.max(1, canvas.clientHeight);
    if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
    if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
    const g = canvas.getContext('2d');
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, width, height);
    g.lineJoin = 'round';
    g.lineCap = 'round';
    g.font = '11px system-ui, sans-serif';
    return { g: g, width: width, height: height };
  }

  function polyline(g, points, colour, width) {
    if (!points.length) return;
    g.strokeStyle = colour;
    g.lineWidth = width;
    g.beginPath();
    g.moveTo(points[0][0], points[0][1]);
    for (let i = 1; i < points.length; i++) g.lineTo(points[i][0], points[i][1]);
    g.stroke();
  }

  function dot(g, point, colour, radius) {
    g.fillStyle = colour;
    g.beginPath();
    g.arc(point[0], point[1], radius, 0, 2 * Math.PI);
    g.fill();
  }

  function label(g, text, x, y) {
    g.fillStyle = colours.text;
    g.fillText(text, x, y);
  }

  // A small camera: a triangle at `at` looking along `direction` (screen units).
  function camera(g, at, direction, colour) {
    const length = Math.hypot(direction[0], direction[1]) || 1;
    const dx = direction[0] / length, dy = direction[1] / length;
    g.fillStyle = colour;
    g.beginPath();
    g.moveTo(at[0] + dx * 9, at[1] + dy * 9);
    g.lineTo(at[0] - dx * 5 - dy * 6, at[1] - dy * 5 + dx * 6);
    g.lineTo(at[0] - dx * 5 + dy * 6, at[1] - dy * 5 - dx * 6);
    g.closePath();
    g.fill();
  }

  // The move from above (x across, forward up the canvas) or, for pedestal and crane, from
  // the side (forward across, up up the canvas); a roll as the frame turning.
  function moveDiagram(canvas, M, points, move, distance) {
    const { g, width, height } = prepare(canvas);
    const info = P.moveInfo(move);
    if (move === 'roll') {
      const turn = points[points.length - 1].orientation[2] * Math.PI / 180;
      const w = Math.min(width * 0.5, height * 1.2), h = w * 9 / 16;
      g.save();
      g.translate(width / 2, height / 2);
      g.strokeStyle = colours.faint;
      g.strokeRect(-w / 2, -h / 2, w, h);
      g.rotate(turn);
      g.strokeStyle = colours.line;
      g.lineWidth = 2;
      g.strokeRect(-w / 2, -h / 2, w, h);
      g.restore();
      label(g, 'frame turns ' + info.label.toLowerCase(), 8, height - 8);
      return;
    }
    const side = move.indexOf('pedestal') === 0 || move.indexOf('crane') === 0;
    // Composition axes: x right, y down, z forward. On the canvas, up is -y.
    const flat = points.map((p) => side ? [p.position[2], p.position[1]] : [p.position[0], -p.position[2]]);
    // An orbit or crane turns round the point `distance` ahead of where the camera starts.
    const pivot = info.pivot ? (side ? [distance, 0] : [0, -distance]) : null;
    const view = P.fitView(pivot ? flat.concat([pivot]) : flat, 0, 1, width, height, 18);
    const drawn = flat.map(view);
    g.strokeStyle = colours.grid;
    g.lineWidth = 1;
    g.strokeRect(0.5, 0.5, width - 1, height - 1);
    if (pivot) {
      const centre = view(pivot);
      g.strokeStyle = colours.faint;
      g.beginPath();
      g.moveTo(centre[0] - 5, centre[1]);
      g.lineTo(centre[0] + 5, centre[1]);
      g.moveTo(centre[0], centre[1] - 5);
      g.lineTo(centre[0], centre[1] + 5);
      g.stroke();
    }
    polyline(g, drawn, colours.line, 2);
    const heading = (p) => {
      const ax = M.axes(p.orientation);
      return side ? [ax.forward[2], ax.forward[1]] : [ax.forward[0], ax.forward[2]];
    };
    const first = heading(points[0]), last = heading(points[points.length - 1]);
    camera(g, drawn[0], [first[0], side ? first[1] : -first[1]], colours.faint);
    camera(g, drawn[drawn.length - 1], [last[0], side ? last[1] : -last[1]], colours.accent);
    label(g, side ? 'side view' : 'top view', 8, height - 8);
  }

  // One view of the path: the two composition axes a (across) and b (down the canvas).
  // Returns the drawn points, so a click can find its frame.
  function pathView(canvas, path, a, b, name, currentFrame) {
    const { g, width, height } = prepare(canvas);
    g.strokeStyle = colours.grid;
    g.lineWidth = 1;
    g.strokeRect(0.5, 0.5, width - 1, height - 1);
    label(g, name, 8, height - 8);
    if (!path || !path.position.length) return [];
    const view = P.fitView(path.position, a, b, width, height, 14);
    const drawn = path.position.map(view);
    polyline(g, drawn, colours.line, 1.5);
    dot(g, drawn[0], colours.faint, 3);
    if (currentFrame >= 0) dot(g, drawn[currentFrame], colours.accent, 5);
    // How far the path goes: a bar of a round length in the composition's pixels.
    const bar = P.scaleBar(view.scale, Math.min(80, width / 3));
    if (bar) {
      const right = width - 8, y = height - 10;
      g.strokeStyle = colours.text;
      g.lineWidth = 1;
      g.beginPath();
      g.moveTo(right - bar.screen, y - 3);
      g.lineTo(right - bar.screen, y);
      g.lineTo(right, y);
      g.lineTo(right, y - 3);
      g.stroke();
      g.textAlign = 'right';
      label(g, bar.text, right, y - 5);
      g.textAlign = 'left';
    }
    canvas.dataset.scale = bar ? bar.text : '';
    return drawn;
  }

  // Six lanes (x, y, z, then the three angles), each scaled to its own range: the take in
  // grey, what Apply writes in colour, its keys as dots.
  function curves(canvas, preview) {
    const { g, width, height } = prepare(canvas);
    const names = ['x', 'y', 'z', 'tilt', 'pan', 'roll'];
    const lane = height / names.length, left = 34;
    names.forEach((name, c) => {
      const before = preview.before[c], after = preview.after[c];
      const low = Math.min(...before, ...after), high = Math.max(...before, ...after);
      const span = Math.max(high - low, 1e-9), top = c * lane;
      const n = before.length;
      const at = (values, i) => [left + (width - left - 4) * (n > 1 ? i / (n - 1) : 0),
                                 top + lane - 3 - (lane - 6) * (values[i] - low) / span];
      g.strokeStyle = colours.grid;
      g.lineWidth = 1;
      g.beginPath();
      g.moveTo(left, top + lane - 0.5);
      g.lineTo(width, top + lane - 0.5);
      g.stroke();
      label(g, name, 4, top + lane / 2 + 4);
      polyline(g, before.map((_, i) => at(before, i)), colours.faint, 1);
      polyline(g, after.map((_, i) => at(after, i)), colours.line, 1.5);
      if (preview.kept.length < n / 2)
        for (const i of preview.kept) dot(g, at(after, i), colours.key, 1.8);
    });
  }

  root.LmvCharts = { moveDiagram: moveDiagram, pathView: pathView, curves: curves };
})(window);
