// The connection doctor on screen: asks the plug-in for its report when the user asks, and
// shows the facts and each finding with its next step. Texts go in as text only (addresses
// and names come from the network).
(function () {
  'use strict';
  const P = window.LmvPage;

  function item(finding) {
    const li = document.createElement('li');
    li.className = 'finding ' + finding.level;
    const text = document.createElement('span');
    text.className = 'finding-text';
    text.textContent = finding.text;
    li.append(text);
    if (finding.step) {
      const step = document.createElement('span');
      step.className = 'finding-step';
      step.textContent = 'Next: ' + finding.step;
      li.append(step);
    }
    return li;
  }

  function show(reading) {
    const facts = document.getElementById('doctor-facts');
    facts.replaceChildren(...reading.facts.map(([label, value]) => {
      const group = document.createElement('div');
      group.className = 'fact';
      const term = document.createElement('dt');
      term.textContent = label;
      const data = document.createElement('dd');
      data.textContent = value;
      group.append(term, data);
      return group;
    }));
    document.getElementById('doctor-findings').replaceChildren(...reading.findings.map(item));
  }

  function check() {
    const button = document.getElementById('doctor-run');
    button.disabled = true;
    window.LmvPlugin.get('/doctor')
      .then((report) => show(P.doctorReading(report)), () => show(P.doctorReading(null)))
      .then(() => {
        button.disabled = false;
        button.textContent = 'Check again';
      });
  }

  function start() {
    document.getElementById('doctor-run').addEventListener('click', check);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
